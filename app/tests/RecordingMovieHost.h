#pragma once

// The program as a movie sees it in the command-line movie's tests: every
// call the movie makes is recorded by name with its texts decoded.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/CTAMBFrontController.h"
#include "platform/tamb/Movie.h"

namespace movietest {

class RecordingMovieHost final : public tamb::MovieHost {
 public:
  void externalCall(const tamb::Invocation& call) override {
    std::vector<std::string> args;
    for (const std::string& s : call.strings())
      args.push_back(CTAMBFrontController::getInstance()->codec().decode(s));
    calls.emplace_back(call.name, args);
  }
  void externalCallText(const std::string&) override {}
  // The texts of the last call of that name.
  std::vector<std::string> last(const std::string& name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->first == name) return it->second;
    ADD_FAILURE() << "no call " << name;
    return {"?"};
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;
};

}  // namespace movietest
