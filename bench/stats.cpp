// bench-stats: turns the logs of bench-launch (exec time, swap stamps, peak memory) into
// figures, one "key value" line each.
//
//   bench-stats startup LOG     ms from exec to the first and to the second swap, peak RSS
//   bench-stats pacing LOG [FROM TO]
//                               the time between successive swaps from the second one on
//                               (the first is the black frame shown before loading): count,
//                               mean, standard deviation, 99th percentile, maximum, frames
//                               later than 25 ms, and the worst frames located by their time
//                               since the second swap; with FROM and TO (seconds) also the
//                               worst frames of that stretch
//   bench-stats cpu LOG FROM TO the CPU seconds (user + system) that the program used per second
//                               between its samples at FROM and TO (bench-launch --cpu-at)
//   bench-stats rusage LOG      the seconds from exec to the end, and the CPU seconds of the
//                               program and of the processes under it
//   bench-stats median V...     the median of the values

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Swap {
    long long before;
    long long after;
};

struct CpuSample {
    double at;
    double user;
    double system;
};

struct LaunchLog {
    long long exec = -1;
    std::vector<Swap> swaps;
    std::vector<CpuSample> cpu;
    long long end = -1;
    int status = -1;
    long long maxRssKb = -1;
    double user = -1.0;
    double system = -1.0;
};

bool readLog(const char* path, LaunchLog& log)
{
    std::ifstream file(path);
    if (!file) {
        std::cerr << "bench-stats: cannot read " << path << std::endl;
        return false;
    }
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "exec") {
            fields >> log.exec;
        } else if (kind == "swap") {
            Swap swap{};
            fields >> swap.before >> swap.after;
            if (fields)
                log.swaps.push_back(swap);
        } else if (kind == "cpu") {
            CpuSample sample{};
            fields >> sample.at >> sample.user >> sample.system;
            if (fields)
                log.cpu.push_back(sample);
        } else if (kind == "end") {
            fields >> log.end >> log.status >> log.maxRssKb;
        } else if (kind == "rusage") {
            fields >> log.user >> log.system;
        }
    }
    if (log.exec < 0) {
        std::cerr << "bench-stats: no exec line in " << path << std::endl;
        return false;
    }
    return true;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0)
        return NAN;
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Nearest rank: the smallest value that at least p of the values do not exceed.
double percentileOf(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return NAN;
    std::size_t rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    rank = std::max<std::size_t>(rank, 1);
    return values[rank - 1];
}

double ms(long long nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

int startup(const char* path)
{
    LaunchLog log;
    if (!readLog(path, log))
        return 1;
    if (log.swaps.empty()) {
        std::cerr << "bench-stats: no swap in " << path << std::endl;
        return 1;
    }
    std::printf("first_swap_ms %.3f\n", ms(log.swaps[0].after - log.exec));
    if (log.swaps.size() > 1)
        std::printf("second_swap_ms %.3f\n", ms(log.swaps[1].after - log.exec));
    std::printf("swaps %zu\nstatus %d\nmaxrss_kb %lld\n", log.swaps.size(), log.status, log.maxRssKb);
    return 0;
}

void printWorst(const char* label, const std::vector<double>& intervals, const std::vector<double>& swapTimes,
                const LaunchLog& log, double from, double to, std::size_t count)
{
    const long long origin = log.swaps[1].after;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const double at = ms(log.swaps[i + 2].after - origin) / 1000.0;
        if (at >= from && at <= to)
            order.push_back(i);
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return intervals[a] > intervals[b]; });
    for (std::size_t k = 0; k < std::min(count, order.size()); ++k) {
        const std::size_t i = order[k];
        std::printf("%s %.3f ms at %.3f s (frame %zu, swap call %.3f ms)\n", label, intervals[i],
                    ms(log.swaps[i + 2].after - origin) / 1000.0, i + 2, swapTimes[i]);
    }
}

int pacing(const char* path, double from, double to)
{
    LaunchLog log;
    if (!readLog(path, log))
        return 1;
    if (log.swaps.size() < 3) {
        std::cerr << "bench-stats: fewer than three swaps in " << path << std::endl;
        return 1;
    }
    const long long origin = log.swaps[1].after;
    std::vector<double> intervals;
    std::vector<double> swapTimes;
    for (std::size_t i = 2; i < log.swaps.size(); ++i) {
        intervals.push_back(ms(log.swaps[i].after - log.swaps[i - 1].after));
        swapTimes.push_back(ms(log.swaps[i].after - log.swaps[i].before));
    }
    double sum = 0.0;
    for (double value : intervals)
        sum += value;
    const double mean = sum / static_cast<double>(intervals.size());
    double squares = 0.0;
    for (double value : intervals)
        squares += (value - mean) * (value - mean);
    const double deviation = std::sqrt(squares / static_cast<double>(intervals.size()));
    const long late = std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > 25.0; });

    std::printf("frames %zu\n", intervals.size());
    std::printf("span_s %.3f\n", ms(log.swaps.back().after - origin) / 1000.0);
    std::printf("mean_ms %.4f\nsd_ms %.4f\np99_ms %.4f\nmax_ms %.4f\nlate_frames %ld\n", mean, deviation,
                percentileOf(intervals, 0.99), *std::max_element(intervals.begin(), intervals.end()), late);
    std::printf("swap_call_median_ms %.4f\nswap_call_max_ms %.4f\n", medianOf(swapTimes),
                *std::max_element(swapTimes.begin(), swapTimes.end()));

    // The worst frames, by where in the show they were shown.
    printWorst("worst", intervals, swapTimes, log, 0.0, 1e12, 5);
    if (from >= 0.0)
        printWorst("worst_in_stretch", intervals, swapTimes, log, from, to, 3);
    return 0;
}

int cpu(const char* path, double from, double to)
{
    LaunchLog log;
    if (!readLog(path, log))
        return 1;
    const CpuSample* first = nullptr;
    const CpuSample* last = nullptr;
    for (const CpuSample& sample : log.cpu) {
        if (sample.at == from)
            first = &sample;
        if (sample.at == to)
            last = &sample;
    }
    if (first == nullptr || last == nullptr || to <= from) {
        std::cerr << "bench-stats: no CPU samples at " << from << " and " << to << " s in " << path
                  << std::endl;
        return 1;
    }
    const double used = (last->user + last->system) - (first->user + first->system);
    std::printf("cpu_s %.3f\ncpu_per_second %.4f\n", used, used / (to - from));
    return 0;
}

int rusage(const char* path)
{
    LaunchLog log;
    if (!readLog(path, log))
        return 1;
    if (log.end < 0 || log.user < 0.0) {
        std::cerr << "bench-stats: no end in " << path << std::endl;
        return 1;
    }
    std::printf("wall_s %.3f\nuser_s %.3f\nsystem_s %.3f\ncpu_s %.3f\nstatus %d\n",
                ms(log.end - log.exec) / 1000.0, log.user, log.system, log.user + log.system, log.status);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "startup") == 0)
        return startup(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "pacing") == 0)
        return pacing(argv[2], -1.0, -1.0);
    if (argc == 5 && std::strcmp(argv[1], "pacing") == 0)
        return pacing(argv[2], std::strtod(argv[3], nullptr), std::strtod(argv[4], nullptr));
    if (argc == 5 && std::strcmp(argv[1], "cpu") == 0)
        return cpu(argv[2], std::strtod(argv[3], nullptr), std::strtod(argv[4], nullptr));
    if (argc == 3 && std::strcmp(argv[1], "rusage") == 0)
        return rusage(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "median") == 0) {
        std::vector<double> values;
        for (int i = 2; i < argc; ++i)
            values.push_back(std::strtod(argv[i], nullptr));
        std::printf("%.4f\n", medianOf(values));
        return 0;
    }
    std::cerr << "usage: bench-stats startup LOG | pacing LOG [FROM TO] | cpu LOG FROM TO | rusage LOG | "
                 "median VALUE..."
              << std::endl;
    return 2;
}
