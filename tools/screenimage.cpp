// screenimage: compiles a screen design into the 4000-byte image a form reads, and
// shows an image back as a design.
#include <iostream>

#include <tesk/design/design.h>

int main(int argc, char** argv) {
    const int status = tesk::screenimagemain(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return status == 0 && !std::cout ? 1 : status;
}
