// The privileged helper program of the bundle: started by sudo once per authorization, it
// runs the uninstaller's privileged tools, and only those, as requests on its standard
// input (a packet socket that the uninstaller holds) ask, and ends when that closes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "platform/PrivilegedHelper.h"

int main() {
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(STDIN_FILENO, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET) {
        std::fputs("TsPrivilegedHelper: runs only for the uninstaller, which starts it\n", stderr);
        return 2;
    }
    return platform::servePrivilegedRequests(STDIN_FILENO);
}
