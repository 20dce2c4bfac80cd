#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

namespace platform {
class LineReader;
}  // namespace platform
namespace tamb {
class MainLoop;
}

// The person's end of the command-line movie: results and notices on
// standard output, errors on standard error, the progress line, and in
// interactive runs the lines of standard input, read on a thread of their
// own and handed to the main loop.
class CliTerminal {
 public:
  struct Streams {
    std::ostream* out;
    std::ostream* err;
    // Standard input of interactive runs; -1 for none.
    int inputFd;
    // Whether err is a terminal: progress is then one line rewritten in
    // place, else a line per step.
    bool errIsTerminal = false;
    // The descriptor err writes to, asked again at each line: a line handed
    // over from another process writes to that process's standard error.
    // -1 when err is no descriptor.
    int errFd = -1;
  };
  using Then = std::function<void(const std::string& line, bool eof)>;

  CliTerminal(tamb::MainLoop& loop, Streams streams);
  ~CliTerminal();
  CliTerminal(const CliTerminal&) = delete;
  CliTerminal& operator=(const CliTerminal&) = delete;

  // Standard output; what it fails to write is kept in mind for the line.
  std::ostream& out() { return m_out; }
  void flush();
  // Whether some of the line's standard output could not be written, with
  // the system's reason; flushes it first.
  bool outputLost(std::string& cause);
  // A line of standard output.
  void notice(const std::string& text);
  // A line of standard error, after the program's name.
  void error(const std::string& text);

  // A new command line begins: its progress starts afresh, on the standard
  // error it has now.
  void beginLine();
  // The percentage of the running operation, once for each value; label
  // says what runs.
  void progress(int percent, const std::string& label);
  // Ends a progress line left open on the terminal before other output.
  void endProgressLine();

  // Interactive runs: standard input is read from now on.
  void startInput();
  // The reader goes with the line that used it.
  void stopInput();
  // Stops reading, for good.
  void stop();
  // Shows the prompt and hands the next line (or the end of input) to then.
  void ask(const std::string& prompt, Then then);
  // A question waiting for the person is answered as at the end of input.
  void cancelWaiting();

 private:
  void inputLine(const std::string& line, bool eof);

  // Passes everything to the stream's own buffer and keeps the reason of
  // the first write that fails: errno is gone by the time the line ends.
  class CheckedOutput : public std::streambuf {
   public:
    explicit CheckedOutput(std::streambuf* target) : m_target(target) {}
    // The errno of the first failed write since the last clear; -1 when it
    // said none, 0 when every write went.
    int error() const { return m_error; }
    void clear() { m_error = 0; }

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

   private:
    void failed(int error);

    std::streambuf* m_target;
    int m_error = 0;
  };

  tamb::MainLoop& m_loop;
  Streams m_streams;
  CheckedOutput m_outBuffer;
  std::ostream m_out;
  int m_lastProgress = -1;
  // The width of the progress line open on the terminal; 0 for none.
  size_t m_progressWidth = 0;
  // The reader, the lines typed ahead and the question waiting for a line.
  std::unique_ptr<platform::LineReader> m_reader;
  std::deque<std::pair<std::string, bool>> m_lines;
  Then m_waiting;
  bool m_inputEnded = false;
};
