#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/CliOptions.h"
#include "app/CliStore.h"
#include "app/CliTerminal.h"
#include "platform/tamb/MovieWire.h"

// How the command-line movie answers the program's questions: from the
// options of the running line, or in interactive runs by asking the
// person. It tells what was asked by the question's code and the message id
// it carries, never by the words of a text.
class CliAnswers {
 public:
  using Product = CliStore::Product;
  using Installed = CliStore::Installed;
  using AnswerFn =
      std::function<void(const std::string& id, const std::vector<std::string>& values)>;

  // What a yes/no question that replaces an installed extension is about.
  struct Replacement {
    enum class Kind {
      kNone,       // no such question
      kUpdate,     // the same extension, newer
      kSame,       // the same extension, the same version
      kDowngrade,  // the same extension, older
      kOther,      // another extension under the same description file
    };
    Kind kind = Kind::kNone;
    std::string name;       // the extension, or the one installed (kOther)
    std::string installed;  // its version (the installed one's name for kOther)
    std::string incoming;   // the package's version (its extension's name for kOther)
    std::string descriptionFile;
    // For kOther, the ids of the two when they are known.
    std::string installedId;
    std::string incomingId;
  };

  // current and products are the running line's and the program's, as the
  // movie keeps them, and refusals why hosts that are there can't be used;
  // answer sends an answer to the program.
  CliAnswers(CliTerminal& terminal, const CliOptions& current, const std::vector<Product>& products,
             const std::vector<std::string>& refusals, AnswerFn answer);

  // A new line runs: what its package brings is read afresh.
  void beginLine();
  // What the program found installed for the running install, and the
  // extension its package brings (null when it can't be read).
  void setInstalled(std::vector<Installed> installed, const Installed* incoming);
  // A question of the program: its id, and its fields from its code on.
  void question(const std::string& id, const std::vector<std::string>& fields);

  // Whether a question of the program (its message id and the texts of its
  // places) replaces what is installed, and how: the same extension (same
  // name and id) in a newer, the same or an older version, or another one
  // under the same description file. installed holds what the products'
  // stores hold; incoming the package's extension (null when it can't be
  // read).
  static Replacement judgeReplacement(unsigned messageId, const std::vector<std::string>& values,
                                      const std::vector<Installed>& installed,
                                      const Installed* incoming);
  // The products an extension needs, as a person reads them.
  static std::string requiredProducts(const tamb::wire::RequiredProductsQuestion& question);
  // Why a path given for a folder question can't be taken (it is no
  // folder, or nothing is there); empty when it can.
  static std::string notAFolder(const std::string& path);
  // Writes a description for a stand-alone bundle package from the
  // bundle's manifest; false, with a reason, when it can't. written gets
  // the extension it describes, as the program will read it.
  static bool writeStandaloneDescription(const std::string& manifest,
                                         const std::string& description,
                                         const std::string& packageName, std::string& error,
                                         Installed* written = nullptr);

 private:
  void messageBox(const std::string& id, const tamb::wire::MessageQuestion& question);
  void promptFolder(const std::string& id, const tamb::wire::FolderQuestion& question);
  // Asks on the terminal until the person gives a folder there is, takes
  // the default with Enter, or ends the input.
  void askFolder(const std::string& id, const std::string& prompt, const std::string& folder);
  void confirmLicence(const std::string& id, const std::string& heading);
  void chooseLocale(const std::string& id, const tamb::wire::LocaleQuestion& question);
  // A yes/no question that replaces an installed extension.
  void replace(const std::string& id, const std::string& text, const Replacement& replacement);
  Replacement replacementOf(const tamb::wire::MessageQuestion& question);
  // What the running operation does, for the progress line.
  std::string progressLabel() const;
  std::string licenceText() const;
  const Product* product(const std::string& name) const;

  CliTerminal& m_terminal;
  const CliOptions& m_current;
  const std::vector<Product>& m_products;
  const std::vector<std::string>& m_refusals;
  AnswerFn m_answer;
  // What the program found installed, and what the package brings.
  std::vector<Installed> m_installed;
  bool m_hasPackageIncoming = false;
  Installed m_packageIncoming;
  // The extension the current install brings, taken when a question needs
  // it.
  bool m_incomingRead = false;
  bool m_hasIncoming = false;
  Installed m_incoming;
};
