/*
 * Converts command text between UTF-8 and the program's wide strings, formats resource messages,
 * and reaches the running engine.
 */
#include "app/CommandText.h"

#include <stdexcept>

#include "app/CTAMBFrontController.h"
#include "app/IEngine.h"
#include "foundation/StringUtil.h"
#include "platform/os/Utf.h"
#include "platform/widechar/Format.h"

CString commandText(const std::string& utf8) {
  CString out;
  try {
    StringUtil::convertStringToWide(utf8, out);
  } catch (const std::runtime_error&) {
    out.Empty();
  }
  return out;
}

std::string commandUtf8(const CString& text) {
  return ToUtf8Lossy(text);
}

CString commandMessage(unsigned int id, const CString& argument) {
  CString format;
  CString text;
  // An id with no loadable format gives the empty text; otherwise the format's placeholder takes
  // argument.
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), argument);
  return text;
}

CZorbPlexar* commandEngine() {
  IEngine* engine = CTAMBFrontController::m_manager;
  // Null when no engine manager is registered.
  return engine ? engine->GetMutablePlexar() : nullptr;
}
