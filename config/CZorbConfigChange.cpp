/*
 * Shared behaviour of concrete configuration changes: writing back through ChangeSetWriter, locale
 * matching and the xml:lang attribute through the cfgxml helpers, and do-nothing defaults for the
 * post-change and missing-place hooks.
 */
#include "config/CZorbConfigChange.h"

#include "config/ChangeSetWriter.h"
#include "config/ConfigXml.h"

CZorbConfigChange::CZorbConfigChange() = default;

CZorbConfigChange::CZorbConfigChange(const CZorbConfigChange& other)
    : CZorbXmlObject(other), m_locale(other.m_locale) {}

CZorbConfigChange::~CZorbConfigChange() = default;

void CZorbConfigChange::BuildXml(int level, CString& out) const {
  ChangeSetWriter().Node(*this, level, out);
}

bool CZorbConfigChange::filterByLocale(const CString& locale) const {
  return cfgxml::LocaleMatches(m_locale, locale);
}

CZorbConfigChange::ErrorCode CZorbConfigChange::PostMakeChange(
    ErrorCode code, const CZorbProduct*, CZorbTypedVector<CZorbExtensionInstallStep*>*) {
  return code;
}

bool CZorbConfigChange::DescribeMissingPlace(const CZorbConfigChanges*, CZorbXmlFile*,
                                             MissingPlace&) const {
  return false;
}

// For example, Edit becomes "Edit" with its double quotes.
CString CZorbConfigChange::Quoted(const CString& text) {
  return CString(u"\"") + text + u"\"";
}

void CZorbConfigChange::AppendLocaleAttribute(CString& out) const {
  cfgxml::AppendLocale(out, m_locale);
}
