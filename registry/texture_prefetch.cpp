#include "registry/texture_prefetch.hpp"

#ifdef MORBEKU_PNG_DECODE
#include "registry/png_decode.hpp"
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace TexturePrefetch {

namespace {

constexpr unsigned mostThreads = 4;
// How many images the threads may decode beyond the one the loading is at, which bounds the
// memory that decoded images wait in.
constexpr std::size_t mostAhead = 8;

enum class Stage { waiting, decoding, done, dropped };

struct Job {
    std::string key;
    std::string file;
    Stage stage = Stage::waiting;
    std::unique_ptr<DecodedImage> image; // once done: the pixels, or none where the decode refused
};

// What the threads and the loading share, each under the mutex but `stop`. The threads hold
// it too, so that it outlives a reader left waiting for its file as the program ends.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;

    std::string path;      // the list being read ahead; empty when none is
    bool listRead = false; // the reading has ended and the jobs are listed
    bool listTaken = false;
    ReadListFile list;
    std::exception_ptr failure; // what escaped the reading

    bool decoding = false; // jobs are listed
    std::vector<Job> jobs; // in the order the list loads its entries
    std::unordered_map<std::string, std::size_t> jobOfKey;
    std::size_t nextJob = 0;      // the next one a thread starts
    std::size_t passed = 0;       // those before it are taken or dropped
    std::size_t largestImage = 0; // bytes of pixels
    std::size_t roomTouched = 0;  // for an image of this many bytes
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

// The one set of threads, and the program's end as a last chance to join them.
struct Current {
    std::shared_ptr<Shared> shared;
    ~Current() { end(true); }
    void end(bool programEnds);
};
Current current;

#ifdef __GLIBC__
// llvmpipe takes a texture's storage from the heap and clears it as it makes the texture: in
// memory never touched before, a page fault every 4 KiB, 3 ms for a 1920x1080 texture. The
// loading's second texture of a size gets the block of the first one's image, freed once
// uploaded, with its pages touched already (keepLargeBlocksInTheHeap in app/main.cpp); the
// first finds no such block. So a decoding thread leaves one at the heap's top while the
// window still stands black: room for the largest image, each page touched, then freed, which
// the heap keeps. The loading's first large texture is made in it.
// It is done as soon as no image is left to start, beside the last ones still decoding:
// done after them, it could still be under way when the loading makes the texture. What is
// kept is what that texture would take anyway; with a driver whose textures are not in the
// heap, it is a block the heap has free for what comes next. Below 1 MiB the faults cost too
// little to matter.
constexpr std::size_t smallestRoom = 1 << 20;
void touchRoomForATexture(std::size_t bytes)
{
    const std::size_t size = bytes + bytes / 16; // and what the driver adds to the pixels
    const std::unique_ptr<char[]> room(new (std::nothrow) char[size]);
    if (!room)
        return;
    volatile char* const pages = room.get();
    for (std::size_t at = 0; at < size; at += 4096)
        pages[at] = 0;
}
#endif

// Without a decoder (the Windows build) nothing is read or decoded ahead, and the next two
// go unused.
[[maybe_unused]] Shared& shared()
{
    if (!current.shared)
        current.shared = std::make_shared<Shared>();
    return *current.shared;
}

unsigned usableCores()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// The entries that the texture list loads, as its loading walks them: an object's members with
// a "file" that is a string and a "repeated" that is absent or a boolean.
std::vector<Job> jobsOf(const nlohmann::json& document)
{
    std::vector<Job> jobs;
#ifdef MORBEKU_PNG_DECODE
    if (!document.is_object())
        return jobs;
    const auto root = document.find("textures");
    if (root == document.end())
        return jobs;
    for (const auto& item : root->items()) {
        const nlohmann::json& entry = item.value();
        if (!entry.is_object())
            continue;
        const auto file = entry.find("file");
        const auto repeated = entry.find("repeated");
        if (file == entry.end() || !file->is_string() || (repeated != entry.end() && !repeated->is_boolean()))
            continue;
        Job job;
        job.key = item.key();
        job.file = file->get<std::string>();
        jobs.push_back(std::move(job));
    }
#else
    (void)document;
#endif
    return jobs;
}

std::unique_ptr<DecodedImage> decode(const std::string& file, const std::atomic<bool>& stop)
{
#ifdef MORBEKU_PNG_DECODE
    auto image = std::make_unique<DecodedImage>();
    // Decoded in place, into storage that this thread alone holds until it hands the image
    // over. It is not cleared first: the decoder writes it, and each page is touched once.
    const PixelStore store = [&image](unsigned width, unsigned height, std::size_t bytes) {
        image->width = width;
        image->height = height;
        image->pixels.reset(new std::uint8_t[bytes]);
        return image->pixels.get();
    };
    if (!decodePng(file, store, &stop))
        return nullptr;
    return image;
#else
    (void)file;
    (void)stop;
    return nullptr;
#endif
}

// One decoding thread: the next job it may start, until none is left or it is told to stop.
void work(const std::shared_ptr<Shared>& owner)
{
    Shared& s = *owner;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        while (s.nextJob < s.jobs.size() && s.jobs[s.nextJob].stage != Stage::waiting)
            ++s.nextJob;
        if (s.stop || s.nextJob >= s.jobs.size())
            return;
        if (s.nextJob >= s.passed + mostAhead) {
            s.changed.wait(lock);
            continue;
        }
        Job& job = s.jobs[s.nextJob++];
        job.stage = Stage::decoding;
        const std::string file = job.file;
        lock.unlock();
        std::unique_ptr<DecodedImage> image;
        try {
            image = decode(file, s.stop);
        } catch (...) {
            // Out of memory, say: the loading decodes it itself, and meets what it meets.
            image.reset();
        }
        lock.lock();
        if (image)
            s.largestImage =
                std::max(s.largestImage, static_cast<std::size_t>(image->width) * image->height * 4);
        if (job.stage == Stage::decoding) {
            job.stage = Stage::done;
            job.image = std::move(image);
        }
        s.changed.notify_all();
#ifdef __GLIBC__
        // Once no job is left to start, the first thread to end a decode of the largest size
        // yet leaves the room for its texture.
        const bool jobsLeft =
            std::any_of(s.jobs.begin() + static_cast<std::ptrdiff_t>(s.nextJob), s.jobs.end(),
                        [](const Job& j) { return j.stage == Stage::waiting; });
        if (!jobsLeft && !s.stop && s.largestImage >= smallestRoom && s.largestImage > s.roomTouched) {
            const std::size_t bytes = s.roomTouched = s.largestImage;
            lock.unlock();
            touchRoomForATexture(bytes);
            lock.lock();
        }
#endif
    }
}

// Lists the jobs and starts the threads that decode them, `spare` of them being the caller's
// own (the reader, which goes on to decode). The lock is held.
void startJobs(Shared& s, const std::shared_ptr<Shared>& owner, std::vector<Job> jobs, unsigned spare)
{
    if (s.decoding || s.stop)
        return;
    s.decoding = true;
    s.jobs = std::move(jobs);
    s.jobOfKey.clear();
    for (std::size_t i = 0; i < s.jobs.size(); ++i)
        s.jobOfKey.emplace(s.jobs[i].key, i);
    s.nextJob = 0;
    s.passed = 0;
    s.largestImage = 0;
    s.roomTouched = 0;
    const unsigned wanted =
        static_cast<unsigned>(std::min<std::size_t>(s.jobs.size(), std::min(usableCores(), mostThreads)));
    for (unsigned i = spare; i < wanted; ++i) {
        try {
            s.threads.emplace_back(work, owner);
        } catch (const std::exception&) {
            // No more threads to be had: those there are do the work, and the loading the rest.
            break;
        }
    }
}

// The reading thread: the list, then its jobs and the other threads, then its own share.
[[maybe_unused]] void readList(std::shared_ptr<Shared> owner, std::string path)
{
    ReadListFile list;
    std::exception_ptr failure;
    std::vector<Job> jobs;
    try {
        list = readListFile(path);
        jobs = jobsOf(list.document);
    } catch (...) {
        failure = std::current_exception();
        jobs.clear();
    }
    {
        const std::lock_guard<std::mutex> lock(owner->mutex);
        owner->list = std::move(list);
        owner->failure = failure;
        owner->listRead = true;
        if (!failure)
            startJobs(*owner, owner, std::move(jobs), 1);
    }
    owner->changed.notify_all();
    work(owner);
}

} // namespace

void readAhead(const std::string& path)
{
#ifdef MORBEKU_PNG_DECODE
    std::error_code error;
    if (std::filesystem::status(std::filesystem::u8path(path), error).type() !=
        std::filesystem::file_type::regular)
        return;
    Shared& s = shared();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.path.empty() || s.decoding || s.stop)
        return;
    try {
        s.threads.emplace_back(readList, current.shared, path);
    } catch (const std::exception&) {
        return;
    }
    s.path = path;
#else
    (void)path;
#endif
}

bool takeList(const std::string& path, ReadListFile& read)
{
    if (!current.shared)
        return false;
    Shared& s = *current.shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.path.empty() || s.path != path || s.listTaken)
        return false;
    s.changed.wait(lock, [&] { return s.listRead; });
    s.listTaken = true;
    if (s.failure) {
        const std::exception_ptr failure = s.failure;
        lock.unlock();
        finish();
        std::rethrow_exception(failure);
    }
    read = std::move(s.list);
    s.list = ReadListFile();
    return true;
}

void decodeAhead(const nlohmann::json& document)
{
#ifdef MORBEKU_PNG_DECODE
    Shared& s = shared();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (s.decoding || s.stop)
            return;
    }
    std::vector<Job> jobs = jobsOf(document);
    if (jobs.empty())
        return;
    const std::lock_guard<std::mutex> lock(s.mutex);
    startJobs(s, current.shared, std::move(jobs), 0);
#else
    (void)document;
#endif
}

std::unique_ptr<DecodedImage> takeImage(const std::string& key, const std::string& file)
{
    if (!current.shared)
        return nullptr;
    Shared& s = *current.shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.decoding)
        return nullptr;
    const auto found = s.jobOfKey.find(key);
    if (found == s.jobOfKey.end() || found->second < s.passed)
        return nullptr;
    const std::size_t index = found->second;
    for (std::size_t i = s.passed; i < index; ++i) {
        s.jobs[i].stage = Stage::dropped;
        s.jobs[i].image.reset();
    }
    s.passed = index + 1;
    Job& job = s.jobs[index];
    std::unique_ptr<DecodedImage> image;
    if (job.file == file) {
        // One not begun is decoded by the caller at once rather than waited for.
        s.changed.wait(lock, [&] { return job.stage != Stage::decoding; });
        if (job.stage == Stage::done)
            image = std::move(job.image);
    }
    job.stage = Stage::dropped;
    job.image.reset();
    s.changed.notify_all();
    return image;
}

void finish() { current.end(false); }

namespace {

void Current::end(bool programEnds)
{
    if (!shared)
        return;
    std::vector<std::thread> threads;
    {
        Shared& s = *shared;
        std::unique_lock<std::mutex> lock(s.mutex);
        s.stop = true;
        s.changed.notify_all();
        if (!s.path.empty() && !s.listRead) {
            // A reader still reading its list (a regular file, which ends) is waited for; one
            // left as the program ends before the loading asked for its list is let go, holding
            // what it shares, and starts nothing once it sees the stop.
            if (programEnds && !s.threads.empty()) {
                s.threads.front().detach();
                s.threads.erase(s.threads.begin());
            } else {
                s.changed.wait(lock, [&] { return s.listRead; });
            }
        }
        threads = std::move(s.threads);
    }
    for (std::thread& thread : threads)
        thread.join();
    shared.reset();
}

} // namespace

} // namespace TexturePrefetch
