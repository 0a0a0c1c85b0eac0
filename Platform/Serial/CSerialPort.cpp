/*
 * Drives one Linux serial device through a raw file descriptor, guarded by a mutex and paired with
 * two eventfds that wake waiters. Opening resolves the port name, opens the device non-blocking,
 * and checks that it is a character device. It then takes an exclusive flock and applies raw
 * settings, and stores the descriptor only after every step succeeds. ReadByte and Write hold the
 * mutex for their whole poll, so Close first signals the wake eventfd, which makes them return and
 * release the lock, and only then closes the descriptor. Interrupt signals a second eventfd that
 * only interruptible reads watch.
 */
#include "CSerialPort.h"

#include "CComPorts.h"
#include "CTtyConfig.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Rounded up, so a wait never ends early and a caller's pace holds.
int RemainingMs(Clock::time_point deadline)
{
    // Example: 0.3 ms left becomes 1, so poll still waits instead of returning at once; a deadline
    // already past gives 0, and poll only checks readiness.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

void DrainEventFd(int fd)
{
    uint64_t value = 0;
    // A non-blocking eventfd read returns the counter and resets it to zero, so the loop ends when
    // the next read fails with EAGAIN.
    while (read(fd, &value, sizeof value) > 0) {
    }
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

} // namespace

CSerialPort::CSerialPort()
{
    // A failed eventfd leaves -1; OpenLocked refuses to open without a wake descriptor, and
    // Interrupt does nothing without its own.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_interruptFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CSerialPort::~CSerialPort()
{
    Close();
    for (int fd : {m_wakeFd, m_interruptFd}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool CSerialPort::Open(const QString& portName, quint8 baudSelector)
{
    const QString path = CComPorts::DevicePath(portName);
    if (path.isEmpty()) {
        // Any previously open port is closed here too, so a failed open never leaves the old port
        // open.
        Close();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastError = QStringLiteral("%1: no such port").arg(portName);
        return false;
    }
    return OpenDevice(path, baudSelector);
}

bool CSerialPort::OpenDevice(const QString& devicePath, quint8 baudSelector)
{
    Close();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Close left the wake counter set and nothing else resets it; without this drain, the first
    // ReadByte or Write would see it and end as if closed.
    DrainEventFd(m_wakeFd);
    const bool ok = OpenLocked(devicePath, baudSelector);
    // IsOpen reads this flag without the mutex, so it mirrors whether m_fd was stored.
    m_open.store(ok);
    return ok;
}

bool CSerialPort::OpenLocked(const QString& devicePath, quint8 baudSelector)
{
    // Recorded before any check, so DevicePath names the device last tried even when the open
    // fails.
    m_path = devicePath;
    if (m_wakeFd < 0) {
        m_lastError = QStringLiteral("no wake-up descriptor");
        return false;
    }
    // No O_CREAT: a missing device must stay missing, never become a file
    // that the program then writes its frames into.
    const int fd = ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_lastError = QStringLiteral("%1: %2").arg(devicePath, ErrnoText(errno));
        return false;
    }
    struct stat st {};
    // Rejects regular files, directories and anything else whose mode is not a character device.
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        m_lastError = QStringLiteral("%1: not a serial device").arg(devicePath);
        ::close(fd);
        return false;
    }
    // Exclusive use: the tty's own flag keeps ordinary users out, the lock
    // also keeps a second copy of the program out when it runs as root.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_lastError = QStringLiteral("%1: in use by another program").arg(devicePath);
        ::close(fd);
        return false;
    }
    unsigned baud = 0;
    if (baudSelector == kBaud57200)
        baud = 57200;
    else if (baudSelector == kBaud9600)
        baud = 9600;
    // The result is an errno-style code, 0 on success, which is why it is handed to ErrnoText.
    const int refused = CTtyConfig::MakeRaw(fd, baud);
    if (refused != 0) {
        m_lastError = QStringLiteral("%1: settings refused: %2").arg(devicePath, ErrnoText(refused));
        ::close(fd);
        return false;
    }
    CTtyConfig::SetExclusive(fd, true);
    CTtyConfig::SetModemLines(fd, true, true, true);
    // Flushing before the descriptor is published discards bytes that queued before this program
    // took the port.
    CTtyConfig::Flush(fd, CTtyConfig::BothQueues);
    // Each failure above closes its own descriptor, so m_fd is set only when all steps passed.
    m_fd = fd;
    m_lastError.clear();
    return true;
}

void CSerialPort::Close()
{
    // Wake a reader or writer first; it leaves the device and frees the
    // lock, and only then is the file number given back.
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
    // Blocks until any ReadByte or Write under way has returned, because they keep the mutex for
    // their whole wait.
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
}

void CSerialPort::CloseLocked()
{
    m_open.store(false);
    if (m_fd < 0)
        return;
    CTtyConfig::SetModemLines(m_fd, true, false, false);
    CTtyConfig::Flush(m_fd, CTtyConfig::BothQueues);
    // The exclusive flag belongs to the tty, not to this descriptor; it
    // must go, or the next open of the same device fails while some other
    // descriptor keeps the tty alive.
    CTtyConfig::SetExclusive(m_fd, false);
    ::close(m_fd);
    m_fd = -1;
}

bool CSerialPort::SleepUnlessClosed(int timeoutMs)
{
    pollfd wake{m_wakeFd, POLLIN, 0};
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int n = ::poll(&wake, 1, RemainingMs(deadline));
        if (n > 0)
            return true;
        // On EINTR the wait resumes with the time left: a 100 ms sleep interrupted at 40 ms
        // continues for about 60 ms.
        if (n == 0 || errno != EINTR)
            return false;
    }
}

void CSerialPort::Interrupt()
{
    if (m_interruptFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(m_interruptFd, &one, sizeof one);
    }
}

CSerialPort::ReadResult CSerialPort::ReadByte(unsigned char& byte, int timeoutMs, bool interruptible)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0)
        return ReadResult::Closed;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // poll looks only at the first count entries, so a non-interruptible read leaves an Interrupt
    // signal pending for the next interruptible one.
    const nfds_t count = interruptible && m_interruptFd >= 0 ? 3 : 2;
    for (;;) {
        pollfd fds[3] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}, {m_interruptFd, POLLIN, 0}};
        const int n = ::poll(fds, count, RemainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return ReadResult::Timeout;
        // A wake signal is checked before interrupt and data, so Close wins even when a byte is
        // waiting; the wake counter is left set.
        if (n > 0 && fds[1].revents)
            return ReadResult::Closed;
        if (n > 0 && count == 3 && fds[2].revents) {
            // Resetting the counter makes one Interrupt end exactly one wait.
            DrainEventFd(m_interruptFd);
            return ReadResult::Timeout;
        }
        if (n > 0 && (fds[0].revents & POLLIN)) {
            const ssize_t got = ::read(m_fd, &byte, 1);
            if (got == 1)
                return ReadResult::Byte;
            // A spurious readiness or signal polls again; a read of 0 or any other error falls
            // through as a hang-up.
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
        }
        // Hung up, failed or gone: said so, after the time-out as a silent
        // line would, so callers counting empty reads keep their timing.
        return SleepUnlessClosed(RemainingMs(deadline)) ? ReadResult::Closed : ReadResult::HungUp;
    }
}

bool CSerialPort::Write(const QByteArray& data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0)
        return false;
    // One deadline covers the whole buffer: 5 bytes get 60 ms in total, however many partial
    // writes that takes.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(10 + 10 * data.size());
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_fd, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Only EAGAIN or a zero-byte write go on to poll for room in the output queue.
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // A time-out, a Close or a device error all end the write, even when part of the data was
        // already sent.
        if (ready <= 0 || fds[1].revents || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
    return true;
}

void CSerialPort::Purge(bool receive, bool transmit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || (!receive && !transmit))
        return;
    CTtyConfig::Flush(m_fd, receive && transmit ? CTtyConfig::BothQueues
                            : receive             ? CTtyConfig::InputQueue
                                                  : CTtyConfig::OutputQueue);
}

unsigned CSerialPort::BaudRate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reports the speed the driver holds now, not the one requested at open.
    return m_fd < 0 ? 0 : CTtyConfig::Speed(m_fd);
}

QString CSerialPort::DevicePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

QString CSerialPort::LastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}
