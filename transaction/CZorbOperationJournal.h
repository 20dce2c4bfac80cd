#pragma once

// The journal of the running operation: what each install step is about to
// change and how to give it back, on disk before the step changes anything,
// so that an operation cut off by a crash or a kill is rolled back by the
// next start.
//
// One file per operation in "<user app data>/Vesko/Plexar WB5/Journal",
// held locked (flock) by the process while its operation runs: a journal
// nobody holds belongs to a dead process. Beside it, in a folder of the
// same name without ".journal" (the user's own, mode 0700), lie the copies
// its undo needs (host files replaced or deleted, files moved aside,
// folder trees saved): on the home's volume, where a reboot or a cleaner
// of the temporary root cannot take them. Lines of UTF-8 text, each with a
// checksum of its own, each written whole (write(2)) before the change it
// announces, which outlives any end of the process:
//
//   PlexarJournal 3 <pid> <operation>      the header
//   O <folder>                             a folder below which the
//                                          operation may change things (the
//                                          host, store and data folders
//                                          after the header; any other
//                                          before the first entry below it)
//   S <step> <undo actions...>             a step's undo (a later S of the
//                                          same step replaces it)
//   U <step>                               that step was undone
//   A <step> <n>                           a recovery did the first n
//                                          undo actions of that step
//   C                                      the operation was committed
//
// A journal of the earlier form 2 is read as well: its saved copies lie in
// the work folder of its process in the temporary root, named by the
// journal's name without its random tail.
//
// Against a power loss the file is flushed (fdatasync) when it is made,
// before every save that makes a change durable (an atomic save of a
// configuration file, the store, the plug-in file, the record) and around
// the commit mark, each time after the saved copies made since; not after
// every line.
//
// Recovery reads only a journal that is a plain file of the effective user
// in a folder of theirs, and acts on it only when every entry keeps within
// its bounds (Refusal): items below the journal's folders, never a volume
// root, reached without a link; saved copies and releases inside the dead
// operation's own folder of saved copies, a private folder of the user;
// counts and modes that are numbers. It acts only when every saved copy
// the undo still needs is there; it then undoes, from the last step to the
// first, each step not marked undone, marking each as it goes (so a
// recovery cut off is finished by the next one), then drops the saved
// copies and the journal. A committed journal only has its saved copies
// dropped. A step that cannot be undone stops the recovery there: no
// earlier step is undone while a later one stands. A journal that cannot
// be read, with an entry out of bounds, with a saved copy missing, or with
// a step that could not be undone, is kept with every saved copy, the
// person is told which step and path and why, and the next start tries
// again. The operation counts as done from its commit mark on.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/CString.h"

class CZorbOperationJournal {
 public:
  // How one step is given back, in the order its Undo works.
  class Entry {
   public:
    // A saved copy of a file (backup) goes back to item, with its mode.
    Entry& RestoreFile(const CString& item, const CString& backup);
    // The file item was renamed to backup as a whole: whichever of the two
    // names holds it tells whether the rename happened, and it goes back by
    // a rename.
    Entry& PutBack(const CString& item, const CString& backup);
    // A saved copy of a folder tree (backup, named as the folder) goes back
    // in place of whatever stands at item.
    Entry& RestoreFolder(const CString& item, const CString& backup);
    // What the step made at item (file or tree) goes.
    Entry& Discard(const CString& item);
    // Folders the step made, innermost first, go while they are empty.
    Entry& RemoveFolders(const std::vector<CString>& folders);
    // A folder the step removed comes back with its mode.
    Entry& MakeFolder(const CString& folder, unsigned mode);
    // A saved copy (file or tree) dropped once the operation has ended.
    Entry& Release(const CString& saved);
    // A file in folder is saved in place (a sibling renamed over it): a
    // sibling a crash left there goes, whatever else happens.
    Entry& SavesIn(const CString& folder);

    bool empty() const { return m_fields.empty(); }
    const std::vector<std::u16string>& fields() const { return m_fields; }
    static Entry FromFields(std::vector<std::u16string> fields) {
      Entry entry;
      entry.m_fields = std::move(fields);
      return entry;
    }

   private:
    void Add(const char16_t* kind, const CString& item);
    void Add(const char16_t* kind, const CString& item, const CString& other);

    static constexpr size_t kUsualFields = 5;
    std::vector<std::u16string> m_fields;
  };

  // Where the entries of one journal may act: below its folders, and, for
  // saved copies and releases, inside the folder of saved copies of its
  // operation (beside the journal; for a journal of the earlier form, the
  // work folder of the process that wrote it). Colon paths without a
  // final ":".
  struct Bounds {
    std::vector<std::u16string> folders;
    std::u16string workFolder;
    // The folder of saved copies lies beside the journal.
    bool besideJournal = false;
  };
  // Why the undo actions of one entry may not be acted on: the action and
  // what is wrong with it, for a person ("(R /) names the volume root /");
  // empty when each action is one this program knows, its items lie below
  // a folder of bounds (a saved copy being restored may also lie in the
  // work folder) without a link on the way, its saved copies and releases
  // inside the work folder, and its counts and modes are numbers within
  // their range. Looks at the disk only for links on the way. An action
  // kind added to Entry gets its rule here.
  static std::string Refusal(const std::vector<std::u16string>& fields, const Bounds& bounds);

  // What a recovery at start found and did.
  struct Recovery {
    int undone = 0;    // journals rolled back
    int finished = 0;  // committed journals whose clean-up was finished
    int kept = 0;      // journals that could not be read or undone whole
    int live = 0;      // journals of running processes, left alone
  };

  // operation: what a person is told was undone ("install of …").
  explicit CZorbOperationJournal(const std::u16string& operation);
  // Closes the file: a journal neither committed nor rolled back stays for
  // the next start.
  ~CZorbOperationJournal();
  CZorbOperationJournal(const CZorbOperationJournal&) = delete;
  CZorbOperationJournal& operator=(const CZorbOperationJournal&) = delete;

  // Writes the step's undo (the file is made at the first); false when it
  // could not be written, or names a saved copy or release outside this
  // operation's folder of saved copies or a volume root, or an item in a folder of the
  // home that another user could change or swap (see SafeFolders), and then
  // the step must not go on. An item below none of the operation's folders makes its own folder
  // one of them first.
  bool Record(const void* step, const Entry& entry);
  // The operation may change things below folder (a colon path): the host,
  // store and data folders it works in. Written after the header, or with
  // the next entry when the journal is open already. A volume root is
  // never one.
  void MayChangeBelow(const CString& folder);
  // Where the folders come from when the journal is made: asked once, at
  // the first step (the engine's hosts, stores and data folders).
  void SetFolderSource(std::function<std::vector<CString>()> source);
  // The step was undone by the running operation's rollback.
  void MarkUndone(const void* step);
  // The commit point. False when the mark could not be written: the caller
  // then removes the journal before anything else.
  bool MarkCommitted();
  // The operation's last act: the journal goes.
  void Remove();
  // Flushes the saved copies made since the last flush, then what was
  // written to the journal, to disk; 0 or an errno.
  int Sync();
  // The folder the operation's saved copies go in (a colon path without a
  // final ":"): beside the journal, made with it at the first call, a
  // private folder of the user. Empty when it can't be had, and then the
  // journal has failed.
  CString SavedFolder();
  // A saved copy (a file, or a folder tree) made in the folder of saved
  // copies: it reaches the disk at the next flush.
  void NoteSaved(const CString& path);
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& Path() const { return m_path; }
  // Once the journal could not be written, or a step was refused for its
  // folder (the operation's steps stop): the message that says where and
  // why, the first time it is asked for; empty otherwise, and after.
  CString TakeFailureMessage();

  // What a person is told of an operation on an item: what, then the
  // item's path as it is typed ("install of /home/…/Tool.yxp").
  static std::u16string Label(const char16_t* what, const CString& item);

  // The journal of the operation running on this thread, or null.
  static CZorbOperationJournal* Current();
  static void SetCurrent(CZorbOperationJournal* journal);
  // Record on the current journal; true when there is none.
  static bool Note(const void* step, const Entry& entry);
  // MayChangeBelow on the current journal, when there is one.
  static void NoteFolder(const CString& folder);
  // SavedFolder of the current journal; empty when there is none or
  // journals are not kept.
  static CString CurrentSavedFolder();
  // NoteSaved on the current journal, when there is one.
  static void NoteSavedCopy(const CString& path);

  // Journals are kept unless turned off (a benchmark compares both).
  static void SetEnabled(bool enabled);
  static bool Enabled();

  // The folder of journals (POSIX).
  static std::string Folder();

  // Rolls back every journal of a process that no longer runs, reporting
  // each through say (one line each, for standard error). Run before the
  // program takes a command and before the temporary root is swept.
  static Recovery RecoverInterrupted(const std::function<void(const std::string&)>& say);

  // The work folders in the temporary root that journals of the earlier
  // form still there name (kept ones, and those of running operations):
  // their saved copies lie there.
  static std::vector<std::string> WorkFoldersInUse();
  // Removes what dead processes left in the temporary root, except the
  // work folders kept journals need; run after RecoverInterrupted. The
  // number of entries removed.
  static int SweepTemporaryRoot();

  // A journal of a dead process that a recovery kept: its operation still
  // stands in part.
  struct Kept {
    std::string path;
    std::u16string operation;
    // The items its steps not undone change (colon paths).
    std::vector<std::u16string> items;
  };
  // The kept journals that can be read; those that cannot were reported
  // at the start.
  static std::vector<Kept> KeptJournals();

 private:
  // A recovery's steps over one journal found at start.
  class Recovering;

  bool Open();
  // A line of kind and fields (escaped) at the end of the file.
  bool Append(std::u16string_view kind, std::initializer_list<std::u16string_view> fields);
  // Text of whole lines in one write at the end of the file.
  bool Write(const std::string& text);
  // The lines of the folders not yet written.
  void AddUnwrittenFolders(std::string& text) const;
  // Makes every path of the entry lie within the journal's bounds, adding
  // the folder of an item that lies below none; false when one can't.
  bool Cover(const Entry& entry);
  bool Within(const std::u16string& path) const;
  // Whether every folder the entry changes something in (or the folder it
  // removes or saves in) may be written: one in the home is checked from
  // the home down without following a link, and must be no link, nor
  // another user's, nor one others may change. Each folder once per
  // operation. Refuses the operation, with the message, when one is not.
  bool SafeFolders(const Entry& entry);
  bool SafeFolder(std::u16string_view folder);
  // Keeps why the journal could not be written (an errno); the first
  // reason stands.
  void Fail(int error);

  // Removes the folder of saved copies, once the journal is gone.
  void RemoveSavedFolder();

  std::u16string m_operation;
  std::string m_path;
  // The folder of saved copies (POSIX), named when the journal is made;
  // whether it was made.
  std::string m_savedPosix;
  CString m_savedColon;
  bool m_savedMade = false;
  // Saved copies (POSIX) not flushed yet.
  std::vector<std::string> m_unflushed;
  int m_fd = -1;
  long long m_offset = 0;
  long long m_synced = 0;
  bool m_failed = false;
  int m_failedError = 0;
  bool m_failureTold = false;
  // Why a step was refused for its folder; told in place of a failed write.
  CString m_refusal;
  // The folders found safe by this operation, as the entries name them.
  struct FolderHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view folder) const {
      return std::hash<std::u16string_view>()(folder);
    }
  };
  std::unordered_set<std::u16string, FolderHash, std::equal_to<>> m_safeFolders;
  std::unordered_map<const void*, int> m_ids;
  std::string m_text;
  Bounds m_bounds;
  // How many of m_bounds.folders are written.
  size_t m_foldersWritten = 0;
  std::function<std::vector<CString>()> m_folderSource;
};
