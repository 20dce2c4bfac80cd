/*
 * Sends XML text and a key prefix to the movie as a blocking request, then rebuilds the results
 * map from the key/value pairs in the answer. Texts go out as UTF-8 and come back converted to
 * wide strings. The mutex allows one call at a time, so the map and the request id belong to that
 * call.
 */
#include "app/CGetXMLProxy_Impl.h"

#include <string>

#include "app/CRequestIdManager.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/tamb/MovieWire.h"

CGetXMLProxy_Impl* g_XMLParser = nullptr;

bool CGetXMLProxy_Impl::getXMLinfoFromBareString(const CString& text, const CString& keyPrefix) {
  std::lock_guard<std::mutex> call(m_callMutex);
  // Cleared first so that every false or empty outcome leaves no pairs from an earlier call.
  m_results.clear();
  tamb::wire::XmlCall xml;
  try {
    StringUtil::convertStringToSingle(text, xml.text);
    StringUtil::convertStringToSingle(keyPrefix, xml.keyPrefix);
  } catch (const std::exception& e) {
    Logger::write(Logger::kError, std::string("brioParseXML: ") + e.what(), __FILE__, __LINE__);
    return false;
  }
  std::string id;
  CRequestIdManager::getInstance()->getRequestIdToBrio(id);
  setRequestId(id);
  Logger::write(Logger::kDebug, std::string("Sending XML contents to Brio"), __FILE__, __LINE__);
  if (!CRequestIdManager::getInstance()->SendRequestAndWait(this, makeArguments(id, xml.fields())))
    return false;
  const std::vector<std::string> fields = argumentFields();
  // An answer with no fields at all counts as failure.
  if (fields.empty()) return false;
  const tamb::wire::XmlReply reply = tamb::wire::XmlReply::read(fields);
  // Nothing found counts as success, with the map left empty from the clear above.
  if (reply.status == tamb::reply::kNothing) return true;
  if (reply.status == tamb::reply::kFailed) return false;
  try {
    for (const auto& [utf8Key, utf8Value] : reply.pairs) {
      CString key;
      CString value;
      StringUtil::convertStringToWide(utf8Key, key);
      StringUtil::convertStringToWide(utf8Value, value);
      m_results.SetAt(key, value);
    }
  } catch (const std::exception& e) {
    // Half a map would pass for the file's content.
    m_results.clear();
    Logger::write(Logger::kError, std::string("brioParseXML answer: ") + e.what(), __FILE__,
                  __LINE__);
    return false;
  }
  Logger::write(Logger::kDebug, std::string("XML contents parse completed"), __FILE__, __LINE__);
  return true;
}
