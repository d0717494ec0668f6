#pragma once
// What the program knows of its standard output.

// Whether standard output is a terminal, where a person reads it as it comes
// (a progress line may then be rewritten in place). Asked once, then kept.
bool standard_output_is_terminal();
