#pragma once

// An extension's status in a product as the store and the host's folders
// record it: enabled or not, the description its list entry reads (the
// host's copy while enabled, the store's while disabled) and, where the
// host's plug-in file lists extensions for all users, the enable-all mark
// its copies carry. A status taken from a list entry is given back to it
// as it was, for an undo.

#include <optional>

#include "foundation/CString.h"

class CZorbExtension;
class CZorbProduct;

class ExtensionStatus {
 public:
  explicit ExtensionStatus(const CZorbExtension& extension);
  void GiveBack(CZorbExtension& extension) const;
  bool Enabled() const { return m_enabled; }

  // Whether the product keeps the enable-all mark of the extension: its
  // plug-in file lists the extension for all users.
  static bool KeepsEnableAllMark(const CZorbProduct& product, const CZorbExtension& extension);
  // After an enable: its description is the host's copy (the product's
  // extensions folder with descriptionName), the mark says enabled.
  static void MarkEnabled(const CZorbProduct& product, CZorbExtension& extension,
                          const CString& descriptionName);
  // After a disable: its description is the store's copy, the mark says
  // disabled.
  static void MarkDisabled(const CZorbProduct& product, CZorbExtension& extension,
                           const CString& storeCopy);
  // Whether a copy the lists do not hold (another user's) is enabled in
  // the product: its host's copy stands at hostCopy and, where the mark is
  // kept, reads and says so.
  static bool EnabledInFolders(const CZorbProduct& product, const CZorbExtension& copy,
                               const CString& hostCopy);
  // The mark of the host's copy at hostCopy when it reads and carries the
  // store extension's time stamp; nothing otherwise.
  static std::optional<bool> MarkOfHostCopy(const CString& hostCopy,
                                            const CZorbExtension& extension);

 private:
  bool m_enabled;
  bool m_enabledForEnableAll;
  CString m_path;
};
