#include "relay.h"

// cardfile-relay [--db DB] SOCKET
int main(int argc, char** argv) { return cardfile::relaymain(argc, argv); }
