/*
 * Exposes an IApplication to script calls as a class whose own entry is the readiness callback,
 * which tells the application that the other side is ready.
 */
#include "validator/ApplicationClass.h"

#include "platform/tamb/MovieCalls.h"

namespace nimbrel {

const MiniDOM::FnDecl ApplicationClass::functions[] = {
    {"ApplicationClass", nullptr, MiniDOM::Object::functions},
    {tamb::call::kBrioCallBackReady, ApplicationClass::brioCallBackReady, nullptr},
    {nullptr, nullptr, nullptr},
};

ApplicationClass::ApplicationClass(MiniDOM::Extension* extension, IApplication* application)
    : MiniDOM::ObjectClass(extension, functions), m_application(application) {}

UlpOpaqueAtom* ApplicationClass::brioCallBackReady(MiniDOM::Object* self, int32_t,
                                                   UlpOpaqueAtom**) {
  auto* application = static_cast<ApplicationClass*>(self);
  // A class made without an application still answers the callback, returning undefined and
  // notifying no one.
  if (application->m_application) application->m_application->BrioAppIsReady();
  return self->undefined();
}

}  // namespace nimbrel
