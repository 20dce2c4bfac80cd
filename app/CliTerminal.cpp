/*
 * Drives the movie's terminal: standard output goes through CheckedOutput, a stream buffer that
 * forwards to the real stream's buffer and remembers the first write error, which outputLost
 * reports afterwards. Progress goes to standard error, redrawn in place with "\r" on a terminal
 * and as one line per change otherwise; notice, error and ask first end an open progress line. The
 * line reader's callback posts each line onto the main loop, where inputLine passes it to the
 * question ask left waiting or queues it for the next one. beginLine resets the per-line output
 * and progress state before each line.
 */
#include "app/CliTerminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "platform/os/LineReader.h"
#include "platform/os/Terminal.h"
#include "platform/tamb/MainLoop.h"

CliTerminal::CliTerminal(tamb::MainLoop& loop, Streams streams)
    : m_loop(loop), m_streams(streams), m_outBuffer(streams.out->rdbuf()), m_out(&m_outBuffer) {}

CliTerminal::~CliTerminal() {
  // The reader is stopped before it is destroyed with this object.
  if (m_reader) m_reader->stop();
}

void CliTerminal::CheckedOutput::failed(int error) {
  // The first error wins; a failure with errno 0 is recorded as -1 so it still counts.
  if (m_error == 0) m_error = error != 0 ? error : -1;
}

CliTerminal::CheckedOutput::int_type CliTerminal::CheckedOutput::overflow(int_type c) {
  // An end-of-file character is a flush request; errno is cleared before each write so failed
  // records only that write's code.
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
  errno = 0;
  const int_type put = m_target->sputc(traits_type::to_char_type(c));
  if (traits_type::eq_int_type(put, traits_type::eof())) failed(errno);
  return put;
}

std::streamsize CliTerminal::CheckedOutput::xsputn(const char* text, std::streamsize count) {
  errno = 0;
  const std::streamsize put = m_target->sputn(text, count);
  // A short write counts as a failure, even when part of the text went out.
  if (put != count) failed(errno);
  return put;
}

int CliTerminal::CheckedOutput::sync() {
  errno = 0;
  const int status = m_target->pubsync();
  if (status != 0) failed(errno);
  return status;
}

void CliTerminal::flush() {
  m_out.flush();
  m_streams.err->flush();
}

bool CliTerminal::outputLost(std::string& cause) {
  // A failed write leaves the stream bad: its flush would not be tried.
  m_out.clear();
  m_out.flush();
  const int error = m_outBuffer.error();
  if (error == 0) return false;
  // A positive code is an errno value, described by strerror; -1 had none.
  cause = error > 0 ? std::strerror(error) : "the write failed";
  return true;
}

void CliTerminal::notice(const std::string& text) {
  endProgressLine();
  m_out << text << "\n";
  m_out.flush();
}

void CliTerminal::error(const std::string& text) {
  endProgressLine();
  *m_streams.err << "Plexar: " << text << "\n";
  m_streams.err->flush();
}

void CliTerminal::beginLine() {
  m_lastProgress = -1;
  // Each line answers for its own output.
  m_out.clear();
  m_outBuffer.clear();
  // Whether standard error is a terminal is checked again for each line, and only when its
  // descriptor is known.
  if (m_streams.errFd >= 0) m_streams.errIsTerminal = platform::isTerminal(m_streams.errFd);
}

void CliTerminal::progress(int percent, const std::string& label) {
  percent = std::clamp(percent, 0, 100);
  if (percent == m_lastProgress) return;
  m_lastProgress = percent;
  // Not a terminal: no label and no redrawing, just one line for each changed percent.
  if (!m_streams.errIsTerminal) {
    *m_streams.err << "  " << percent << "%\n";
    m_streams.err->flush();
    return;
  }
  std::string line = label + ": " + std::to_string(percent) + "%";
  // Blanks cover what a longer line before left.
  const size_t width = line.size();
  // E.g. after a 20-character line, a 15-character one gets 5 blanks.
  if (width < m_progressWidth) line += std::string(m_progressWidth - width, ' ');
  // A nonzero width marks an open "\r" line for endProgressLine.
  m_progressWidth = std::max<size_t>(width, 1);
  *m_streams.err << "\r" << line;
  m_streams.err->flush();
}

void CliTerminal::endProgressLine() {
  // Writes a newline only after a redrawn line; progress that was not on a terminal never sets the
  // width.
  if (m_progressWidth == 0) return;
  m_progressWidth = 0;
  *m_streams.err << "\n";
  m_streams.err->flush();
}

void CliTerminal::startInput() {
  // Starts once and only with an input descriptor; a reader that fails to start marks input ended,
  // so ask answers at once.
  if (m_reader || m_streams.inputFd < 0) return;
  m_reader = std::make_unique<platform::LineReader>();
  const int32_t status =
      m_reader->start(m_streams.inputFd, [this](const std::string& line, bool eof) {
        // The line is copied into the posted task, so inputLine always runs on the main loop.
        m_loop.post([this, line, eof] { inputLine(line, eof); });
      });
  if (status != 0) m_inputEnded = true;
}

void CliTerminal::stopInput() {
  // Clears queued lines, the waiting question and the end mark, so startInput can begin again.
  if (m_reader) m_reader->stop();
  m_reader.reset();
  m_lines.clear();
  m_waiting = nullptr;
  m_inputEnded = false;
}

void CliTerminal::stop() {
  // Stops reading but keeps the reader and any queued lines.
  if (m_reader) m_reader->stop();
}

void CliTerminal::ask(const std::string& prompt, Then then) {
  endProgressLine();
  m_out << prompt;
  m_out.flush();
  if (!m_lines.empty()) {
    auto [line, eof] = m_lines.front();
    // An end-of-input entry stays queued, so every later question also sees the end.
    if (!eof) m_lines.pop_front();
    then(line, eof);
    return;
  }
  // With no input to wait for, a newline ends the prompt and the question is answered empty, as
  // end of input.
  if (m_inputEnded || !m_reader) {
    m_out << "\n";
    then(std::string(), true);
    return;
  }
  m_waiting = std::move(then);
}

void CliTerminal::cancelWaiting() {
  // Answers the pending question as end of input, which also marks input ended.
  if (m_waiting) inputLine(std::string(), true);
}

void CliTerminal::inputLine(const std::string& line, bool eof) {
  if (eof) m_inputEnded = true;
  if (m_waiting) {
    // The callback is moved out and cleared before it runs, so it may call ask again and leave a
    // new question waiting.
    Then then = std::move(m_waiting);
    m_waiting = nullptr;
    then(line, eof);
    return;
  }
  // Typed ahead: kept for the next question.
  if (m_lines.size() < 64) m_lines.emplace_back(line, eof);
}
