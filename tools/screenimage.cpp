// screenimage: compiles a screen design into the 4000-byte image a form reads, and
// shows an image back as a design, or draws it as a picture.
#include <cstring>
#include <iostream>

#include <tesk/design/design.h>
#include "screenpng.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "png") == 0) return tesk::screenpngmain(argc, argv, std::cerr);
    const int status = tesk::screenimagemain(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return status == 0 && !std::cout ? 1 : status;
}
