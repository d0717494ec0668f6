#include "job/usage.h"

#include <cstdio>

namespace {

constexpr const char* usage_lines[] = {
    "\nUsage: CD64 <switches> <file> [patches]\n\n",
    "switches:         -loadmem   Restores a mempak from file\n",
    "                  -loadmem#  # = Number of mempak to restore (1-4)\n",
    "                  -savemem   Saves a mempak to file\n",
    "                  -savemem#  # = Number of mempak to save (1-4)\n",
    "                  -loadeep   Restores eeprom from file\n",
    "                  -saveeep   Saves eeprom to file\n",
    "                  -loadsram  Restores sram from file\n",
    "                  -savesram  Saves sram to file\n",
    "                  -loadflash Loads emulated flash from file\n",
    "                  -saveflash Saves flash or emulated flash to file\n",
    "                  -loadrom   Loads a rom with optional patches\n",
    "                  -loadboot  Loads and executes a bootemu\n",
    "                  -dumpcart  Dumps the cart plugged into the CD64\n",
    "                  -runrom    Runs the rom loaded in the CD64\n",
    "                  -runcart   Runs the cart plugged into the CD64\n",
    "                  -p#        Port: 300, 310 (default), 320, 330\n",
    "                  -s         Enable slow mode when saving\n",
    "                  -t         Transfer rom only, don't execute\n",
};

} // namespace

void print_usage() {
    for (const char* line : usage_lines)
        std::fputs(line, stdout);
}
