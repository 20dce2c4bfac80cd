#pragma once

#include "engine/CZorbPlexar.h"

namespace testsupport {

// The one way tests and benchmarks reach the engine's private fields: to
// register products of their own, set tokens and folders, and look at what
// an operation left behind. Each takes the engine as it is given, const or
// not.
struct EngineAccess {
  template <class Engine>
  static auto& products(Engine& e) {
    return e.m_products;
  }
  template <class Engine>
  static auto& ownProduct(Engine& e) {
    return e.m_ownProduct;
  }
  template <class Engine>
  static auto& importCount(Engine& e) {
    return e.m_importCount;
  }
  template <class Engine>
  static auto& masterEntry(Engine& e) {
    return e.m_masterEntry;
  }
  template <class Engine>
  static auto& derivedProducts(Engine& e) {
    return e.m_derivedProducts;
  }
  template <class Engine>
  static auto& typeLabels(Engine& e) {
    return e.m_typeLabels;
  }
  template <class Engine>
  static auto& systemTokens(Engine& e) {
    return e.m_systemTokens;
  }
  template <class Engine>
  static auto& dollarTokens(Engine& e) {
    return e.m_dollarTokens;
  }
  template <class Engine>
  static auto& serviceFrameworkFolder(Engine& e) {
    return e.m_serviceFrameworkFolder;
  }
  template <class Engine>
  static auto& notificationState(Engine& e) {
    return e.m_notificationState;
  }
  template <class Engine>
  static auto& notificationSource(Engine& e) {
    return e.m_notificationSource;
  }
  template <class Engine>
  static auto& responseCode(Engine& e) {
    return e.m_responseCode;
  }
  template <class Engine>
  static auto& lastError(Engine& e) {
    return e.m_lastError;
  }
  template <class Engine>
  static auto& extensionLists(Engine& e) {
    return e.m_extensionLists;
  }
};

}  // namespace testsupport
