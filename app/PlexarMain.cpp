#include "app/PlexarMain.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/CCommandFactory.h"
#include "app/CliMovie.h"
#include "app/MovieConnection.h"
#include "app/PlexarApp.h"
#include "app/PlexarEngine.h"
#include "platform/tamb/Movie.h"

namespace {

// What the command-line movie asks of the program in its process.
class Program final : public tamb::ProgramSide {
 public:
  tamb::MainLoop& loop() override { return MovieConnection::mainLoop(); }
  bool servesCall(const std::string& name) override {
    return CCommandFactory::getInstance()->hasCommand(name);
  }
};

}  // namespace

void RunPlexarAndExit(int argc, char** argv) {
  PlexarEngine::InstallServices();
  // Every movie made refers to it until the process ends.
  static Program program;
  CliMovie::registerMovie(program);
  PlexarApp::setLocalAnswer([](const std::vector<std::string>& arguments, int& status) {
    return CliMovie::answerLocally(arguments, status);
  });
  const int status = PlexarApp::main(argc, argv);
  // A start-up that failed before the engine existed leaves the messaging
  // threads running; they must not outlive the process's statics.
  PlexarEngine::StopMessaging();
  std::exit(status);
}
