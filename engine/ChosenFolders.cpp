/*
 * Keeps, per extension, the folders a person chose for its tokens: those chosen in this run in
 * m_chosen and those recorded at install in m_recorded, both keyed by KeyOf. RecordedFolders fills
 * m_recorded for its lifetime, from the install record or else from token definitions, and takes
 * its entry out again when destroyed. Its ChosenFolders reference comes from the engine, so the
 * engine must outlive it. StaysBelow screens relative colon paths before any of them is trusted as
 * a chosen folder.
 */
#include "engine/ChosenFolders.h"

#include "engine/CZorbPlexar.h"
#include "engine/InstallRecord.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionToken.h"
#include "foundation/CZorbOSFileHelpers.h"
#include "foundation/CZorbPath.h"
#include "foundation/StringUtil.h"
#include "platform/widechar/WideChar.h"

// A null extension gives the empty key, which Add, Record and RecordedFolders treat as "no
// folders". For example, "Disk:Ext:MyTool.KXI" gives "mytool.kxi".
std::u16string ChosenFolders::KeyOf(const CZorbExtension* extension) {
  if (extension == nullptr) return std::u16string();
  // The description's file name, lowered as CString::MakeLower does.
  std::u16string_view name = U16View(extension->m_path);
  if (const size_t colon = name.rfind(u':'); colon != std::u16string_view::npos)
    name.remove_prefix(colon + 1);
  std::u16string key(name);
  for (char16_t& unit : key) unit = platform::towlowerInline(unit);
  return key;
}

// For example, "a:b" and "a:" pass, while "a::b", ":a", "." and "a:..:b" fail. An empty text
// passes, because its single empty name is also its last.
bool ChosenFolders::StaysBelow(std::u16string_view text) {
  // Asked of every file's source and destination: each name is looked at
  // only at its start.
  for (size_t start = 0;;) {
    size_t end = text.find(u':', start);
    if (end == std::u16string_view::npos) end = text.size();
    const size_t length = end - start;
    // A trailing ":" ends a folder; only that empty name is harmless.
    if (length == 0 && end != text.size()) return false;
    // A name of one or two units that starts and ends with "." can only be "." or ".."; ".x." is
    // three units long and passes.
    if (length > 0 && length <= 2 && text[start] == u'.' && text[end - 1] == u'.') return false;
    if (end == text.size()) return true;
    start = end + 1;
  }
}

void ChosenFolders::Add(const CString& folder, const CZorbExtension* extension) {
  const std::u16string key = KeyOf(extension);
  // Folders chosen in this run are stored with their trailing colon, so IsChosen compares them as
  // they are. Recorded folders are only given a colon when they are compared.
  if (folder.GetLength() && !key.empty()) m_chosen[key].push_back(zorbos::WithColon(folder));
}

void ChosenFolders::Clear() {
  m_chosen.clear();
}

// Both sides are compared with a trailing colon and without regard to case, so "A:B" matches
// "a:b:".
bool ChosenFolders::IsChosen(const CString& folder, const CZorbExtension* extension) const {
  const CString wanted = zorbos::WithColon(folder);
  const std::u16string key = KeyOf(extension);
  if (auto inRun = m_chosen.find(key); inRun != m_chosen.end())
    for (const CString& chosen : inRun->second)
      if (chosen.CompareNoCase(wanted.Get()) == 0) return true;
  if (auto recorded = m_recorded.find(key); recorded != m_recorded.end())
    for (const CString& chosen : recorded->second)
      if (zorbos::WithColon(chosen).CompareNoCase(wanted.Get()) == 0) return true;
  return false;
}

bool ChosenFolders::Record(const std::u16string& key, const Folders& folders) {
  // The first Record for a key wins until it is forgotten. A nested RecordedFolders therefore gets
  // false here and, through its m_added, never erases the outer one's entry.
  if (key.empty() || folders.empty() || m_recorded.count(key) > 0) return false;
  m_recorded[key] = folders;
  return true;
}

void ChosenFolders::ForgetRecorded(const std::u16string& key) {
  m_recorded.erase(key);
}

RecordedFolders::RecordedFolders(CZorbPlexar& engine, const CZorbProduct* product,
                                 const CZorbExtension* extension, const KeptDescription& kept,
                                 bool anyDefinition)
    : m_chosen(engine.Chosen()), m_key(ChosenFolders::KeyOf(extension)) {
  // KeyOf returns empty for a null extension, so past this point the extension is non-null.
  if (m_key.empty()) return;
  if (const auto record = InstallRecord::ReadShared(engine.InstallRecordPath(product, extension)))
    m_folders = record->m_chosenFolders;
  if (m_folders.empty() && (kept || anyDefinition)) {
    // The record does not say: a definition the package itself does not
    // give was the person's.
    bool asked = false;
    const CZorbExtension* package = nullptr;
    for (const CZorbXmlObject* child : extension->m_tokens.m_children) {
      const auto* token = dynamic_cast<const CZorbExtensionToken*>(child);
      if (token == nullptr || token->m_definition.GetLength() == 0) continue;
      CZorbPath folder(token->m_definition);
      folder.LocalizePathSeparators();
      // Definitions shorter than two units, those starting with "$" and those failing StaysBelow
      // are never taken as chosen folders.
      if (folder.GetLength() < 2 || folder.GetAt(0) == u'$' ||
          !ChosenFolders::StaysBelow(U16View(folder)))
        continue;
      if (!anyDefinition) {
        if (!asked) {
          asked = true;
          package = kept();
        }
        if (package == nullptr || !CZorbPlexar::LeavesTokenUndefined(*package, token->m_name))
          continue;
      }
      m_folders.push_back(zorbos::WithColon(folder));
      m_unrecorded = true;
    }
  }
  // An operation nested in another on the same extension keeps the outer one's.
  m_added = m_chosen.Record(m_key, m_folders);
}

RecordedFolders::~RecordedFolders() {
  // Only the instance whose Record succeeded removes the entry, so an inner instance leaves the
  // outer one's folders in place.
  if (m_added) m_chosen.ForgetRecorded(m_key);
}

// For example, a recorded folder Disk:"x": is stored in the copy as Disk:'x':. The comparison here
// is case-sensitive and puts a trailing colon on both sides, and the first folder that matches is
// taken.
void RecordedFolders::GiveBackQuotes(CZorbExtension& extension) const {
  for (CZorbXmlObject* child : extension.m_tokens.m_children) {
    auto* token = dynamic_cast<CZorbExtensionToken*>(child);
    if (token == nullptr || token->m_definition.Find(u'\'') < 0) continue;
    const CString defined = zorbos::WithColon(token->m_definition);
    for (const CString& folder : m_folders) {
      if (folder.Find(u'"') < 0) continue;
      CString asCopied = folder;
      asCopied.Replace(u'"', u'\'');
      if (zorbos::WithColon(asCopied).Compare(defined.Get()) != 0) continue;
      token->m_definition = folder;
      break;
    }
  }
}
