// A web server for Firefox in the tests, on the loopback address of a
// network namespace of its own (run it under `unshare --net`): brings the
// loopback interface up, serves the files of a folder on 127.0.0.1:PORT,
// runs the command and ends with it, with its exit status.
//
//   loopback-web FOLDER PORT COMMAND [ARGUMENT...]
//
// A file ending in ".bin" is sent as a download. "/sent?NAME" answers "yes"
// once a file whose path ends in NAME has been sent whole, so that a page
// can wait for its icon or its download.
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::mutex sentLock;
std::set<std::string> sent;

bool Sent(const std::string& name) {
    const std::lock_guard lock(sentLock);
    for (const std::string& path : sent)
        if (path.ends_with(name))
            return true;
    return false;
}

bool LoopbackUp() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    const bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &request) == 0);
    if (s >= 0)
        close(s);
    return up;
}

void SendAll(int connection, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent =
            send(connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        done += std::size_t(sent);
    }
}

std::string TypeOf(const std::string& path) {
    if (path.ends_with(".html"))
        return "text/html; charset=utf-8";
    if (path.ends_with(".ico"))
        return "image/x-icon";
    if (path.ends_with(".png"))
        return "image/png";
    return "application/octet-stream";
}

void Answer(int connection, const std::string& folder) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, std::size_t(got));
    }
    std::istringstream line(request);
    std::string method, target;
    line >> method >> target;
    const std::size_t query = target.find('?');
    const std::string path = target.substr(0, query);
    std::fprintf(stderr, "loopback-web: %s %s\n", method.c_str(), target.c_str());
    std::string body;
    std::string headers;
    bool found = false;
    if (path == "/sent") {
        body = query != std::string::npos && Sent(target.substr(query + 1)) ? "yes" : "no";
        found = true;
    } else if (path.find("..") == std::string::npos) {
        std::ifstream file(folder + path, std::ios::binary);
        std::ostringstream contents;
        found = file && path.back() != '/' && (contents << file.rdbuf());
        body = contents.str();
        headers = "Content-Type: " + TypeOf(path) + "\r\n";
        if (path.ends_with(".bin"))
            headers += "Content-Disposition: attachment\r\n";
    }
    if (!found) {
        body = "not here";
        headers.clear();
    }
    SendAll(connection, std::string(found ? "HTTP/1.0 200 OK" : "HTTP/1.0 404 Not Found") + "\r\n" +
                            headers + "Content-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body);
    if (found) {
        const std::lock_guard lock(sentLock);
        sent.insert(path);
    }
    close(connection);
}

[[noreturn]] void Serve(int listener, const std::string& folder) {
    for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection >= 0) // one thread each: Firefox opens connections it may never use
            std::thread(Answer, connection, folder).detach();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: loopback-web FOLDER PORT COMMAND [ARGUMENT...]\n");
        return 2;
    }
    if (!LoopbackUp()) {
        std::perror("loopback-web: bringing the loopback interface up");
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(argv[2])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0) {
        std::perror("loopback-web: listening");
        return 2;
    }
    const pid_t server = fork();
    if (server == 0)
        Serve(listener, argv[1]);
    close(listener);
    const pid_t command = fork();
    if (command == 0) {
        execvp(argv[3], argv + 3);
        std::perror("loopback-web: starting the command");
        _exit(127);
    }
    int status = 0;
    waitpid(command, &status, 0);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
