// The cgroup hierarchies and the files of each cgroup: text in, readings out.
#include "stats/cgroups/cgroups.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "kernel/system.h"

static std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        size_t s = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
        if (i > s) out.push_back(line.substr(s, i - s));
    }
    return out;
}

template <class F> static void each_line(std::string_view text, F f) {
    while (!text.empty()) {
        size_t nl = text.find('\n');
        f(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

static bool whole(std::string_view s, long long &v) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && v >= 0;
}

std::string mountinfo_unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        auto octal = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '7'; };
        if (s[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out +=
                static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// "36 27 0:32 / /sys/fs/cgroup/cpu rw,relatime shared:9 - cgroup cgroup rw,cpu": the
// optional fields end at "-", then the type, the source and the super options.
std::vector<cgroup_mount> cgroup_mounts(std::string_view mountinfo) {
    std::vector<cgroup_mount> out;
    each_line(mountinfo, [&](std::string_view line) {
        auto w = words(line);
        auto dash = std::find(w.begin(), w.end(), "-");
        if (w.size() < 6 || dash == w.end() || w.end() - dash < 4) return;
        std::string_view type = dash[1], super = dash[3];
        cgroup_mount m;
        m.dir = mountinfo_unescape(w[4]);
        if (type == "cgroup2") {
            m.version = 2;
        } else if (type == "cgroup") {
            m.version = 1;
            size_t at = 0;
            while (at <= super.size()) {
                size_t comma = super.find(',', at);
                std::string_view o = super.substr(at, comma - at);
                if (!o.empty() && o != "rw" && o != "ro" && o.find('=') == std::string_view::npos)
                    m.controllers.emplace_back(o);
                if (comma == std::string_view::npos) break;
                at = comma + 1;
            }
        } else {
            return;
        }
        out.push_back(std::move(m));
    });
    return out;
}

static const cgroup_mount *v1_with(const std::vector<cgroup_mount> &mounts, const char *c) {
    for (const auto &m : mounts)
        if (m.version == 1 &&
            std::find(m.controllers.begin(), m.controllers.end(), c) != m.controllers.end())
            return &m;
    return nullptr;
}

cgroup_layout cgroup_layout_of(const std::vector<cgroup_mount> &mounts,
                               std::string_view v2_controllers) {
    cgroup_layout l;
    const cgroup_mount *v2 = nullptr;
    for (const auto &m : mounts)
        if (m.version == 2 && !v2) v2 = &m;
    auto v2_words = words(v2_controllers.substr(0, v2_controllers.find('\n')));
    auto on_v2 = [&](const char *c) {
        return v2 && std::find(v2_words.begin(), v2_words.end(), c) != v2_words.end();
    };
    static const char *const v2_name[] = {"cpu", "memory", "io"};
    static const char *const v1_name[] = {"cpuacct", "memory", "blkio"};
    for (int g = cg_cpu; g <= cg_io; g++) {
        if (on_v2(v2_name[g])) {
            l.dir[g] = v2->dir;
            l.version[g] = 2;
        } else if (const cgroup_mount *m = v1_with(mounts, v1_name[g])) {
            l.dir[g] = m->dir;
            l.version[g] = 1;
        }
    }
    if (l.version[cg_cpu] == 1)
        if (const cgroup_mount *m = v1_with(mounts, "cpu")) l.throttle_dir = m->dir;
    // The pressure files are the unified hierarchy's, whichever controllers it holds.
    if (v2) {
        l.dir[cg_pressure] = v2->dir;
        l.version[cg_pressure] = 2;
    }
    return l;
}

long long cgroup_keyed(std::string_view text, std::string_view key) {
    long long found = -1;
    each_line(text, [&](std::string_view line) {
        auto w = words(line);
        long long v;
        if (found < 0 && w.size() == 2 && w[0] == key && whole(w[1], v)) found = v;
    });
    return found;
}

long long cgroup_number(std::string_view text) {
    auto w = words(text.substr(0, text.find('\n')));
    long long v;
    return w.size() == 1 && whole(w[0], v) ? v : -1;
}

bool cgroup_io_stat(std::string_view text, long long out[4]) {
    static const std::string_view keys[] = {"rbytes=", "wbytes=", "rios=", "wios="};
    std::fill(out, out + 4, 0);
    each_line(text, [&](std::string_view line) {
        for (std::string_view w : words(line))
            for (int k = 0; k < 4; k++) {
                long long v;
                if (w.substr(0, keys[k].size()) == keys[k] && whole(w.substr(keys[k].size()), v))
                    out[k] += v;
            }
    });
    return true;
}

bool cgroup_blkio(std::string_view text, long long out[2]) {
    out[0] = out[1] = 0;
    each_line(text, [&](std::string_view line) {
        auto w = words(line);
        long long v;
        if (w.size() != 3 || !whole(w[2], v)) return; // "Total 0" has two
        if (w[1] == "Read") out[0] += v;
        if (w[1] == "Write") out[1] += v;
    });
    return true;
}

void cgroup_pressure(std::string_view text, double *some10, double *full10) {
    *some10 = *full10 = NAN;
    each_line(text, [&](std::string_view line) {
        auto w = words(line);
        if (w.size() < 2 || w[1].substr(0, 6) != "avg10=") return;
        std::string num(w[1].substr(6));
        char *end = nullptr;
        double v = strtod(num.c_str(), &end);
        if (end == num.c_str() || *end) return;
        if (w[0] == "some") *some10 = v;
        if (w[0] == "full") *full10 = v;
    });
}

// A cgroup file read whole, through the data root; false when it is not there.
static bool slurp(const std::string &path, std::string &out) {
    out.clear();
    int fd = kopen(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

static void read_cpu(const cgroup_layout &l, cgroup_reading &r, std::string &t) {
    const std::string d = l.dir[cg_cpu] + r.path;
    if (l.version[cg_cpu] == 2) {
        if (!slurp(d + "/cpu.stat", t)) return;
        r.usage_us = cgroup_keyed(t, "usage_usec");
        r.user_us = cgroup_keyed(t, "user_usec");
        r.system_us = cgroup_keyed(t, "system_usec");
        r.nr_throttled = cgroup_keyed(t, "nr_throttled");
        r.throttled_us = cgroup_keyed(t, "throttled_usec");
        return;
    }
    if (slurp(d + "/cpuacct.usage", t) && cgroup_number(t) >= 0)
        r.usage_us = cgroup_number(t) / 1000;
    // cpuacct.stat counts USER_HZ ticks.
    static const long hz = sysconf(_SC_CLK_TCK);
    if (slurp(d + "/cpuacct.stat", t) && hz > 0) {
        long long u = cgroup_keyed(t, "user"), s = cgroup_keyed(t, "system");
        if (u >= 0) r.user_us = u * 1000000 / hz;
        if (s >= 0) r.system_us = s * 1000000 / hz;
    }
    if (!l.throttle_dir.empty() && slurp(l.throttle_dir + r.path + "/cpu.stat", t)) {
        r.nr_throttled = cgroup_keyed(t, "nr_throttled");
        long long ns = cgroup_keyed(t, "throttled_time");
        if (ns >= 0) r.throttled_us = ns / 1000;
    }
}

// v1 writes a page-rounded LONG_MAX for no limit.
static long long v1_limit(long long v) { return v >= (1LL << 62) ? -1 : v; }

static void read_memory(const cgroup_layout &l, cgroup_reading &r, std::string &t) {
    const std::string d = l.dir[cg_memory] + r.path;
    if (l.version[cg_memory] == 2) {
        if (slurp(d + "/memory.current", t)) r.mem_current = cgroup_number(t);
        if (slurp(d + "/memory.max", t)) r.mem_max = cgroup_number(t); // "max": -1
        if (slurp(d + "/memory.stat", t)) {
            r.anon = cgroup_keyed(t, "anon");
            r.file = cgroup_keyed(t, "file");
        }
        return;
    }
    if (slurp(d + "/memory.usage_in_bytes", t)) r.mem_current = cgroup_number(t);
    if (slurp(d + "/memory.limit_in_bytes", t)) r.mem_max = v1_limit(cgroup_number(t));
    // The total_ keys count the cgroup with those below it, as usage does.
    if (slurp(d + "/memory.stat", t)) {
        r.anon = cgroup_keyed(t, "total_rss");
        r.file = cgroup_keyed(t, "total_cache");
    }
}

static void read_io(const cgroup_layout &l, cgroup_reading &r, std::string &t) {
    const std::string d = l.dir[cg_io] + r.path;
    if (l.version[cg_io] == 2) {
        long long v[4];
        if (slurp(d + "/io.stat", t) && cgroup_io_stat(t, v)) {
            r.rbytes = v[0], r.wbytes = v[1], r.rios = v[2], r.wios = v[3];
        }
        return;
    }
    // The _recursive files count the cgroups below too, where the kernel has them.
    long long b[2], o[2];
    if ((slurp(d + "/blkio.throttle.io_service_bytes_recursive", t) ||
         slurp(d + "/blkio.throttle.io_service_bytes", t)) &&
        cgroup_blkio(t, b)) {
        r.rbytes = b[0], r.wbytes = b[1];
    }
    if ((slurp(d + "/blkio.throttle.io_serviced_recursive", t) ||
         slurp(d + "/blkio.throttle.io_serviced", t)) &&
        cgroup_blkio(t, o)) {
        r.rios = o[0], r.wios = o[1];
    }
}

static void read_pressure(const cgroup_layout &l, cgroup_reading &r, std::string &t) {
    static const char *const files[] = {"/cpu.pressure", "/memory.pressure", "/io.pressure"};
    for (int k = 0; k < 3; k++)
        if (slurp(l.dir[cg_pressure] + r.path + files[k], t))
            cgroup_pressure(t, &r.some10[k], &r.full10[k]);
}

static bool is_dir(const std::string &parent, const dirent *e) {
    if (e->d_type == DT_DIR) return true;
    if (e->d_type != DT_UNKNOWN) return false;
    std::string p = kpath((parent + "/" + e->d_name).c_str());
    DIR *d = opendir(p.c_str());
    if (d) closedir(d);
    return d != nullptr;
}

// The directories below `rel` of one hierarchy, to `depth` more levels.
static void walk(const std::string &top, const std::string &rel, int depth, size_t limit,
                 std::vector<std::string> &out, bool *more) {
    if (depth <= 0) return;
    DIR *d = opendir(kpath((top + rel).c_str()).c_str());
    if (!d) return;
    std::vector<std::string> here;
    while (const dirent *e = readdir(d)) {
        bool dots = strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0;
        if (dots || !is_dir(top + rel, e)) continue;
        here.push_back(rel + "/" + e->d_name);
    }
    closedir(d);
    std::sort(here.begin(), here.end());
    for (const std::string &c : here) {
        if (out.size() >= limit) {
            *more = true;
            return;
        }
        out.push_back(c);
        walk(top, c, depth - 1, limit, out, more);
    }
}

std::vector<cgroup_reading> cgroup_read_all(const cgroup_layout &l, int depth, size_t limit,
                                            bool *more) {
    *more = false;
    // The hierarchies of a hybrid machine hold different cgroups: their union.
    std::vector<std::string> paths, tops;
    for (int g = 0; g < cg_groups; g++)
        if (l.version[g] && std::find(tops.begin(), tops.end(), l.dir[g]) == tops.end())
            tops.push_back(l.dir[g]);
    for (const std::string &top : tops) {
        std::vector<std::string> found;
        walk(top, "", depth, limit, found, more);
        paths.insert(paths.end(), found.begin(), found.end());
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    if (paths.size() > limit) {
        paths.resize(limit);
        *more = true;
    }
    std::vector<cgroup_reading> out(paths.size());
    std::string text;
    for (size_t i = 0; i < paths.size(); i++) {
        cgroup_reading &r = out[i];
        r.path = paths[i];
        if (l.version[cg_cpu]) read_cpu(l, r, text);
        if (l.version[cg_io]) read_io(l, r, text);
    }
    return out;
}

void cgroup_read_levels(const cgroup_layout &l, cgroup_reading &r) {
    std::string text;
    if (l.version[cg_memory]) read_memory(l, r, text);
    if (l.version[cg_pressure]) read_pressure(l, r, text);
}
