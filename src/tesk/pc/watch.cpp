// The one descriptor a program has the host watch while it waits for keys.
#include <poll.h>

#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>

namespace tesk {

namespace {
int watchedfd = -1;
void (*readycall)(void*) = nullptr;
void* readydata = nullptr;
bool inready = false;
}  // namespace

void watchdescriptor(int fd, void (*ready)(void*), void* data) {
    watchedfd = ready ? fd : -1;
    readycall = ready;
    readydata = data;
}

int watcheddescriptor() { return watchedfd; }

void descriptorready() {
    // A call that itself waits for a key would come back here: once at a time.
    if (!readycall || inready) return;
    inready = true;
    struct Out {
        ~Out() { inready = false; }
    } out;
    readycall(readydata);
}

void descriptorpolled(short revents) {
    if (revents & (POLLNVAL | POLLERR | POLLHUP)) {
        // Polled again it would answer at once, for ever: out of the wait before the
        // program hears (within a ready already running, the outer one watches again).
        watchedfd = -1;
        descriptorready();
    } else if (revents & POLLIN) {
        descriptorready();
    }
}

}  // namespace tesk
