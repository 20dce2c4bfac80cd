#pragma once

#include <string>

#include "platform/tamb/Invocation.h"

namespace tamb {

class MainLoop;

// What a movie may ask of the player that runs it.
class MovieHost {
 public:
  virtual ~MovieHost() = default;
  // An external call of the movie to the program. Any thread; the call
  // reaches the program's handler on the main loop, as request text.
  virtual void externalCall(const Invocation& call) = 0;
  // The same with a request text as the movie wrote it.
  virtual void externalCallText(const std::string& requestText) = 0;
};

// What a movie built into the program asks of the program itself, beside
// its calls: the program implements it and hands it to the movie's
// registration, so the movie needs none of the program's code.
class ProgramSide {
 public:
  virtual ~ProgramSide() = default;
  // The loop the program's calls to the movie run on.
  virtual MainLoop& loop() = 0;
  // Whether a command of the program serves calls of that name; the
  // program takes a call of any other name for an answer.
  virtual bool servesCall(const std::string& name) = 0;
};

// A movie the player runs. Built-in movies are chosen by the movie file
// (see Tamb.h).
class Movie {
 public:
  virtual ~Movie() = default;
  // Called once when the player loads the movie, on the main thread.
  virtual void start(MovieHost& host) = 0;
  // A call of the program to a function of the movie, on the main thread.
  virtual Value invoke(const Invocation& call) = 0;
};

}  // namespace tamb
