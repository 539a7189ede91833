// A stand-in for ffmpeg that has stopped reading. It takes nothing from its standard input and
// waits until the pipe there is full, so that whoever feeds it can only wait; then it says so
// with a file in the folder that MORBEKU_STALL_FOLDER names, and sleeps until it is killed.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main()
{
    const char* folder = std::getenv("MORBEKU_STALL_FOLDER");
    const int capacity = fcntl(STDIN_FILENO, F_GETPIPE_SZ);
    if (folder == nullptr || capacity <= 0)
        return 2;
    for (;;) {
        int queued = 0;
        if (ioctl(STDIN_FILENO, FIONREAD, &queued) != 0)
            return 2;
        if (queued >= capacity)
            break;
        usleep(5000);
    }
    const std::string marker = std::string(folder) + "/stalled-" + std::to_string(getpid());
    const int file = open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file < 0)
        return 2;
    close(file);
    for (;;)
        pause();
}
