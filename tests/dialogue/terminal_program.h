// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program run on a real pseudo-terminal, as a person at a shell runs it.

#include <string>
#include <sys/types.h>
#include <vector>

#include "test_support.h"

// The program with standard output (and input and error) on a new
// pseudo-terminal of columns (0: one that tells no size), in raw mode so that
// its bytes arrive as written, but with the terminal's signal keys, so that a
// Ctrl-C typed is a SIGINT to the program as at a shell.
class terminal_program {
  public:
    terminal_program(const std::string& program, const std::vector<std::string>& args,
                     const environment& env, unsigned short columns = 0);
    ~terminal_program(); // kills a program still running
    terminal_program(const terminal_program&) = delete;
    terminal_program& operator=(const terminal_program&) = delete;

    // Reads until what the program printed holds want (at from or after), or
    // it ends, or 30 s pass; returns whether it does.
    bool read_until(const std::string& want, size_t from = 0);
    // Types text at the terminal (Ctrl-C: "\x03").
    void type(const std::string& text) const;
    // Reads to the end and waits for the program.
    program_result wait();
    const std::string& out() const { return out_; }

  private:
    enum class read_outcome { data, quiet, closed };
    // What came within milliseconds; closed once the program's side is.
    read_outcome read_some(int milliseconds);

    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string out_;
};

// Runs it to the end and returns what it printed.
program_result run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                               const environment& env, unsigned short columns = 0);
