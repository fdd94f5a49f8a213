// A program on the terminal host alone (its main calls terminalmain): the chooser's test
// runs it where teskweb would.
#include <tesk/host/terminal/terminal.h>

int main() {
    return tesk::terminalmain([] { return 0; });
}
