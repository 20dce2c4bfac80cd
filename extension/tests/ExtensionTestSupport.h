/*
 * Helpers turn description objects into std::u16string, so tests can compare them with EXPECT_EQ
 * and print them. U, Xml and Num are the building blocks. Describe uses them to render every field
 * of an extension as one name=value line, so two extensions compare equal when their dumps do.
 * StringTable is a scope guard: its constructor saves a copy of CString's global string table and
 * overwrites some entries, and its destructor puts the saved copy back.
 */
#pragma once

// Helpers shared by the description model's tests.

#include <cstdint>
#include <map>
#include <string>

#include "config/CZorbConfigChange.h"
#include "config/CZorbConfigChanges.h"
#include "config/CZorbHelpChange.h"
#include "config/CZorbHelpChanges.h"
#include "extension/CZorbExtension.h"
#include "foundation/CString.h"

namespace exttest {

// A CString without a buffer becomes an empty string. Otherwise exactly GetLength characters are
// copied, so the result does not depend on a terminating null.
inline std::u16string U(const CString& text) {
  return std::u16string(text.Get() ? text.Get() : u"", static_cast<size_t>(text.GetLength()));
}

// Level 0 writes without indentation into a fresh CString, so the result is the node's XML alone.
inline std::u16string Xml(const CZorbXmlObject& node) {
  CString out;
  node.BuildXml(0, out);
  return U(out);
}

// std::to_string yields only ASCII digits and a minus sign, so widening each char to char16_t
// gives the same text.
inline std::u16string Num(long long n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The locale of every change below node, in document order. The host-file
// form of a change leaves some of them out.
inline void AppendLocales(const CZorbXmlObject& node, std::u16string& out) {
  // The recursion visits changes at any depth and skips null children. Config and help changes are
  // separate classes with their own m_locale, so each cast is tried in turn.
  for (const CZorbXmlObject* child : node.m_children) {
    if (!child) continue;
    if (const auto* change = dynamic_cast<const CZorbConfigChange*>(child))
      out += u" [" + U(change->m_locale) + u"]";
    else if (const auto* help = dynamic_cast<const CZorbHelpChange*>(child))
      out += u" [" + U(help->m_locale) + u"]";
    AppendLocales(*child, out);
  }
}

// Every field of the extension as text; change sets and the children by
// their host-file XML (not the description writer's), with every change's
// locale.
inline std::u16string Describe(const CZorbExtension& e) {
  std::u16string d;
  // Each field adds one "name=value\n" line, so the order of the calls below fixes the order of
  // the dump.
  const auto add = [&d](const char16_t* name, const std::u16string& value) {
    d += name;
    d += u"=";
    d += value;
    d += u"\n";
  };
  add(u"decl", U(e.m_xmlDecl));
  add(u"encoding", Num(e.m_encoding));
  add(u"plexoVersion", U(e.m_plexoVersion));
  add(u"kxiVersion", U(e.m_kxiVersion));
  add(u"id", U(e.m_id));
  add(u"name", U(e.m_name));
  add(u"nameResId", U(e.m_nameResId));
  add(u"icon", U(e.m_icon));
  add(u"version", U(e.m_version));
  add(u"description", U(e.m_description));
  add(u"descriptionResId", U(e.m_descriptionResId));
  add(u"uiAccess", U(e.m_uiAccess));
  add(u"uiAccessResId", U(e.m_uiAccessResId));
  add(u"license", U(e.m_licenseAgreement));
  add(u"licenseResId", U(e.m_licenseResId));
  add(u"defaultLanguage", U(e.m_defaultLanguage));
  add(u"type", Num(e.m_type));
  add(u"fileTypes", Num(e.m_fileTypes));
  add(u"typeText", U(e.m_typeText));
  add(u"requiresRestart", Num(e.m_requiresRestart));
  add(u"author", U(e.m_authorName));
  add(u"authorResId", U(e.m_authorResId));
  add(u"path", U(e.m_path));
  add(u"enabled", Num(e.Enabled()));
  add(u"allUsers", Num(e.m_allUsers));
  add(u"severalPrimary", Num(e.m_severalPrimaryProducts));
  add(u"windowsCharset", Num(e.m_windowsCharset));
  add(u"tokens", Xml(e.m_tokens));
  // The container's language, default file type and its given flag are not part of its XML, so
  // they are appended to it to be compared too.
  add(u"files", Xml(e.m_files) + U(e.m_files.m_language) + Num(e.m_files.m_defaultFileType) +
                    Num(e.m_files.m_defaultTypeGiven));
  add(u"products", Xml(e.m_products));
  // The given flag of the URL is appended the same way.
  add(u"update", Xml(e.m_updateInfo) + Num(e.m_updateInfo.m_urlGiven));
  add(u"signatures", Xml(e.m_signInfos));
  // Each set gets its own line, in vector order, and the word "locales" is always appended, so a
  // set with no locales still ends in that marker.
  for (const CZorbConfigChanges* set : e.m_configChanges) {
    std::u16string locales;
    AppendLocales(*set, locales);
    add(u"config", Xml(*set) + u"locales" + locales);
  }
  for (const CZorbHelpChanges* set : e.m_helpChanges) {
    std::u16string locales;
    AppendLocales(*set, locales);
    add(u"help", Xml(*set) + u"locales" + locales);
  }
  add(u"forceCheck", Num(e.m_forceCheck));
  add(u"defaultLanguageGiven", Num(e.m_defaultLanguageGiven));
  add(u"filesForDefaultLanguage", Num(e.m_filesForDefaultLanguage));
  add(u"multilingual", Num(e.m_multilingual));
  // std::map iterates in key order, so both maps dump the same way whatever order their entries
  // were inserted in.
  for (const auto& [key, value] : e.m_resources) add(u"resource", U(key) + u"=" + U(value));
  for (const auto& [key, value] : e.m_localesWithFiles) add(u"locale", U(key) + u"=" + U(value));
  add(u"writePackageType", Num(e.m_writePackageType));
  add(u"packageType", Num(e.m_packageType));
  add(u"forceQuit", Num(e.m_forceQuit));
  add(u"locked", Num(e.m_locked));
  add(u"showFiles", Num(e.m_showFiles));
  add(u"pluginManagerType", Num(e.m_pluginManagerType));
  add(u"enabledForEnableAll", Num(e.m_enabledForEnableAll));
  add(u"timeStamp", U(e.m_timeStamp));
  return d;
}

// Puts texts of the string table in place for a test and restores the
// table afterwards. The texts name their arguments so a test sees their
// order.
class StringTable {
 public:
  // The whole table is copied before any entry is overwritten. The destructor therefore also
  // undoes entries a test adds or changes while the guard lives.
  StringTable() : m_saved(CString::g_DataMap) {
    CString::g_DataMap[4194] = "invalid %s|%s|%s|%s";
    CString::g_DataMap[4199] = "empty %s";
    CString::g_DataMap[4200] = "not a url %s|%s";
    CString::g_DataMap[4196] = "not for wbxs %s";
    CString::g_DataMap[4206] = "missing %s|%s";
    CString::g_DataMap[4227] = "several primary";
    CString::g_DataMap[4229] = "unreadable %s";
    CString::g_DataMap[4238] = "too large %s|%s";
    CString::g_DataMap[4321] = "changed %s";
    CString::g_DataMap[4322] = "not well-formed %s|%s|%s|%s";
  }
  ~StringTable() { CString::g_DataMap = m_saved; }
  // Copying is deleted so that only one guard restores the table, and it does so once.
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

 private:
  std::map<uint32_t, std::string> m_saved;
};

}  // namespace exttest
