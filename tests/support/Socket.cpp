/*
 * Binds a Unix stream socket to the path and closes it again; the socket file stays behind for the
 * test.
 */
#ifndef _WIN32

#include "Socket.h"

#include <algorithm>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kit {

bool MakeSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A name that fills the array exactly is refused too, leaving room for the final zero.
    if (path.native().size() >= sizeof(address.sun_path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    std::copy(path.native().begin(), path.native().end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace kit

#endif
