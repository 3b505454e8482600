// A session file named on the command line, and handing it to the program
// already running on the port (a double click on a ".conciliacion" while the
// program is open).
#pragma once

#include <string>

namespace recon {

struct CommandLineFile {
    std::string filename;  // the file's name, as the user sees it
    std::string bytes;
    std::string error;     // why it could not be read (then bytes is empty)
};

struct HandOver {
    bool delivered = false;
    std::string message;  // the running program's answer, or why it could not be asked
};

// POST /api/session/offer_file to the program on the loopback port: its page
// then offers to open the file.
HandOver hand_file_to_instance(unsigned short port, const CommandLineFile& file);

}  // namespace recon
