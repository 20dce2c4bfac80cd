#include "app/CliTerminal.h"

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "platform/os/LineReader.h"
#include "platform/os/Terminal.h"
#include "platform/tamb/MainLoop.h"

CliTerminal::CliTerminal(tamb::MainLoop& loop, Streams streams)
    : m_loop(loop), m_streams(streams) {}

CliTerminal::~CliTerminal() {
  if (m_reader) m_reader->stop();
}

void CliTerminal::flush() {
  m_streams.out->flush();
  m_streams.err->flush();
}

void CliTerminal::notice(const std::string& text) {
  endProgressLine();
  *m_streams.out << text << "\n";
  m_streams.out->flush();
}

void CliTerminal::error(const std::string& text) {
  endProgressLine();
  *m_streams.err << "Plexar: " << text << "\n";
  m_streams.err->flush();
}

void CliTerminal::beginLine() {
  m_lastProgress = -1;
  if (m_streams.errFd >= 0) m_streams.errIsTerminal = platform::isTerminal(m_streams.errFd);
}

void CliTerminal::progress(int percent, const std::string& label) {
  percent = std::clamp(percent, 0, 100);
  if (percent == m_lastProgress) return;
  m_lastProgress = percent;
  if (!m_streams.errIsTerminal) {
    *m_streams.err << "  " << percent << "%\n";
    m_streams.err->flush();
    return;
  }
  std::string line = label + ": " + std::to_string(percent) + "%";
  // Blanks cover what a longer line before left.
  const size_t width = line.size();
  if (width < m_progressWidth) line += std::string(m_progressWidth - width, ' ');
  m_progressWidth = std::max<size_t>(width, 1);
  *m_streams.err << "\r" << line;
  m_streams.err->flush();
}

void CliTerminal::endProgressLine() {
  if (m_progressWidth == 0) return;
  m_progressWidth = 0;
  *m_streams.err << "\n";
  m_streams.err->flush();
}

void CliTerminal::startInput() {
  if (m_reader || m_streams.inputFd < 0) return;
  m_reader = std::make_unique<platform::LineReader>();
  const int32_t status =
      m_reader->start(m_streams.inputFd, [this](const std::string& line, bool eof) {
        m_loop.post([this, line, eof] { inputLine(line, eof); });
      });
  if (status != 0) m_inputEnded = true;
}

void CliTerminal::stopInput() {
  if (m_reader) m_reader->stop();
  m_reader.reset();
  m_lines.clear();
  m_waiting = nullptr;
  m_inputEnded = false;
}

void CliTerminal::stop() {
  if (m_reader) m_reader->stop();
}

void CliTerminal::ask(const std::string& prompt, Then then) {
  endProgressLine();
  *m_streams.out << prompt;
  m_streams.out->flush();
  if (!m_lines.empty()) {
    auto [line, eof] = m_lines.front();
    if (!eof) m_lines.pop_front();
    then(line, eof);
    return;
  }
  if (m_inputEnded || !m_reader) {
    *m_streams.out << "\n";
    then(std::string(), true);
    return;
  }
  m_waiting = std::move(then);
}

void CliTerminal::cancelWaiting() {
  if (m_waiting) inputLine(std::string(), true);
}

void CliTerminal::inputLine(const std::string& line, bool eof) {
  if (eof) m_inputEnded = true;
  if (m_waiting) {
    Then then = std::move(m_waiting);
    m_waiting = nullptr;
    then(line, eof);
    return;
  }
  // Typed ahead: kept for the next question.
  if (m_lines.size() < 64) m_lines.emplace_back(line, eof);
}
