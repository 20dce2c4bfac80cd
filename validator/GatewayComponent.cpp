/*
 * Connects a component to the scripting host. load defines the gateway class under the gateway's
 * prefix and queues a later call that reports readiness to the host's Application class. Calls to
 * sendRequestToOV reach receive, which decodes the escaped texts and hands them to the subclass's
 * onRequest. Answers go back through answer, which encodes plain texts and calls the host's Plexar
 * invoke.
 */
#include "validator/GatewayComponent.h"

#include <memory>

#include "platform/tamb/MovieCalls.h"
#include "validator/ValidatorGateway.h"

namespace nimbrel {

namespace {

// Each host class is named by the gateway prefix, a dot, then the class name.
std::string hostName(const char* className) {
  return std::string(kValidatorGateway) + "." + className;
}

// The component's gateway class: Nimbrel calls its static method
// sendRequestToOV(name, texts...).
class GatewayClass : public ulp::ScriptObject {
 public:
  explicit GatewayClass(GatewayComponent& component)
      : ulp::ScriptObject("Application"), m_component(component) {}

  UlpOpaqueAtom* call(ulp::Script& script, const std::string& method,
                      const ulp::Arguments& args) override {
    // Any other method goes to the base class's own handling.
    if (method != kSendRequestToOV) return ulp::ScriptObject::call(script, method, args);
    if (args.empty()) script.raise("TypeError", "sendRequestToOV needs a request name");
    std::vector<std::string> texts;
    // The first argument is the request name; those from index 1 on become its texts, still
    // escaped.
    for (size_t i = 1; i < args.size(); ++i) texts.push_back(script.text(args[i]));
    m_component.receive(script, script.text(args[0]), texts);
    return script.undefined();
  }

 private:
  GatewayComponent& m_component;
};

}  // namespace

void GatewayComponent::load(ulp::Script& script) {
  script.defineClass(hostName(kApplicationClassName), std::make_unique<GatewayClass>(*this));
  // Deferred with later, so the readiness call runs after load has returned rather than inside it.
  script.later([](ulp::Script& frame) {
    frame.call(frame.hostClass(hostName(kApplicationClassName)), tamb::call::kBrioCallBackReady,
               {});
  });
}

void GatewayComponent::receive(ulp::Script& script, const std::string& name,
                               const std::vector<std::string>& escapedTexts) {
  std::vector<std::string> texts;
  texts.reserve(escapedTexts.size());
  for (const std::string& text : escapedTexts) texts.push_back(m_codec.decode(text));
  onRequest(script, name, texts);
}

void GatewayComponent::answer(ulp::Script& script, const std::string& message,
                              const std::vector<Value>& values) {
  ulp::Arguments args{script.string(message)};
  for (const Value& value : values) {
    // Numbers pass as script numbers, kWireText strings pass unchanged, and kText strings are
    // escaped first; the message name itself is never encoded.
    if (value.kind == Value::Kind::kNumber)
      args.push_back(script.number(value.number));
    else if (value.kind == Value::Kind::kWireText)
      args.push_back(script.string(value.text));
    else
      args.push_back(script.string(m_codec.encode(value.text)));
  }
  script.call(script.hostClass(hostName(kPlexarClassName)), kInvoke, args);
}

void GatewayComponent::answerTexts(ulp::Script& script, const std::string& message,
                                   const std::vector<std::string>& texts) {
  std::vector<Value> values;
  // Every text is marked kText, so answer escapes each one.
  for (const std::string& text : texts) values.push_back({Value::Kind::kText, text, 0});
  answer(script, message, values);
}

}  // namespace nimbrel
