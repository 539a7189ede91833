/*
 * Decides how many processes draw a video and cuts its frames among them. planVideo runs before
 * the show has been played and may not know the length; splitParts runs once the end is known and
 * applies the limit on part length again, so it can give fewer parts than planned. partListText
 * then describes those parts, in order, for the join.
 */
#include "capture/part_split.hpp"

#include "app/show_driver.hpp"
#include "capture/work_folder_names.hpp"

#include <algorithm>
#include <cstdio>

VideoPlan planVideo(const CaptureOptions& options, const JobsChoice& machine)
{
    // -1 marks a length that is not known yet.
    const std::int64_t frames = options.hasTo ? options.videoEndFrame - options.videoFirstFrame : -1;
    VideoPlan plan;
    plan.cpus = machine.cpus;
    plan.jobs = options.hasJobs ? options.jobs : machine.jobs;
    std::string why =
        options.hasJobs ? "as --jobs " + std::to_string(options.jobs) + " asks" : machine.reason;
    // Parts of at least shortestPart frames each.
    const std::int64_t most =
        frames < 0 ? plan.jobs : std::min<std::int64_t>(plan.jobs, frames / shortestPart);
    if (most < plan.jobs)
        why += "; " + std::to_string(frames) + " frames make at most " + std::to_string(most) + " parts of " +
               std::to_string(shortestPart);
    // plan.jobs keeps the number asked for, not `most`; splitParts lowers it from the real length.
    plan.inParts = plan.jobs > 1 && most > 1;
    if (plan.inParts)
        plan.line = std::string("the video in ") + (frames < 0 ? "up to " : "") + std::to_string(most) +
                    " parts at once: " + why;
    else if (plan.jobs > 1)
        plan.line = "the video in one process: it is too short to share out (" + std::to_string(frames) +
                    " frames; a part takes at least " + std::to_string(shortestPart) + ")";
    else
        plan.line = "the video in one process: " + why;
    return plan;
}

std::vector<PartRange> splitParts(std::int64_t firstFrame, std::int64_t endFrame, unsigned jobs,
                                  std::int64_t shortest, std::int64_t heavyEnd, double heavyCost,
                                  const std::string& folder)
{
    const std::int64_t frames = endFrame - firstFrame;
    // At least one part comes back, even for a range shorter than `shortest`.
    const std::int64_t count =
        std::max<std::int64_t>(1, std::min<std::int64_t>(jobs, frames / std::max<std::int64_t>(shortest, 1)));
    auto cost = [&](std::int64_t frame) { return frame < heavyEnd ? heavyCost : 1.0; };
    double total = 0.0;
    for (std::int64_t frame = firstFrame; frame < endFrame; ++frame)
        total += cost(frame);

    // Each part ends where the cost so far reaches its share, keeping `shortest` frames for
    // every part still to come.
    std::vector<PartRange> parts;
    // `frame` and `sum` run on across the parts, so each part starts where the one before ended,
    // and rounding in one cut does not add up in the next.
    std::int64_t frame = firstFrame;
    double sum = 0.0;
    for (std::int64_t i = 0; i < count; ++i) {
        PartRange part;
        part.firstFrame = frame;
        const double share = total * static_cast<double>(i + 1) / static_cast<double>(count);
        const std::int64_t latest = endFrame - (count - 1 - i) * shortest;
        // The last part takes all that remains, whatever the sums round to. Frames 0 to 999 in 2
        // parts, with 500 heavy frames at 1.6, cost 1300 in total: the first share of 650 is
        // reached after 407 frames (651.2), so the parts are [0, 407) and [407, 1000).
        while (frame < endFrame &&
               (i == count - 1 || (sum < share && frame < latest) || frame - part.firstFrame < shortest)) {
            sum += cost(frame);
            ++frame;
        }
        part.endFrame = frame;
        char name[32];
        std::snprintf(name, sizeof name, "/part-%03lld.mp4", static_cast<long long>(i));
        part.path = folder + name;
        parts.push_back(part);
    }
    return parts;
}

std::string partListText(const std::vector<PartRange>& parts)
{
    std::string list;
    for (const PartRange& part : parts) {
        // 407 frames at 60 per second become "duration 6.783333".
        char duration[64];
        std::snprintf(duration, sizeof duration, "duration %.6f\n",
                      static_cast<double>(part.endFrame - part.firstFrame) / framesPerSecond);
        list += "file '" + baseOf(part.path) + "'\n" + duration;
    }
    return list;
}
