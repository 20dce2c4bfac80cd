/*
 * An extension action whose XML tag is whatever was given at construction or through SetTag. A
 * copy takes the source's merged attributes and its tag, and Clone also keeps the form in which
 * the host wrote the original.
 */
#include "config/CZorbExtensionAction.h"

CZorbExtensionAction::CZorbExtensionAction(const char16_t* tag) {
  m_tag = tag;
}

CZorbExtensionAction::CZorbExtensionAction(const CZorbExtensionAction* source)
    : CZorbExtensionAction() {
  // A null source leaves the object as the delegated constructor made it.
  if (!source) return;
  Merge(source);
  m_tag = source->m_tag;
}

CZorbExtensionAction::~CZorbExtensionAction() = default;

CZorbXmlObject* CZorbExtensionAction::Clone() const {
  auto* copy = new CZorbExtensionAction(this);
  copy->KeepReadFormOf(*this);  // as the host wrote it
  return copy;
}

void CZorbExtensionAction::GetTag(CString& tag) const {
  tag = m_tag;
}

void CZorbExtensionAction::SetTag(const char16_t* tag) {
  m_tag = tag;
}
