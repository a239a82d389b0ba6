// The network section's figures from a recording: KB/s from NET, packets
// from NETPACKET, matched by the interface names of their columns.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/replayed.h"
#include "core/snapshot.h"
#include "stats/network/network.h"

namespace {
std::vector<std::string> names; // the interfaces of the recorded columns
}

// "eth0-read-KB/s" names eth0; the name was padded to two characters.
static bool column_interface(const std::string &column, const char *suffix, std::string &name) {
    std::string s(suffix);
    if (column.size() <= s.size() || column.compare(column.size() - s.size(), s.size(), s) != 0)
        return false;
    name = column.substr(0, column.size() - s.size());
    while (name.size() > 1 && name.back() == ' ') name.pop_back();
    return true;
}

static int column_of(const report::table *t, const std::string &name, const char *suffix) {
    if (!t) return -1;
    std::string got;
    for (size_t i = 0; i < t->columns.size(); i++)
        if (column_interface(t->columns[i], suffix, got) && got == name) return static_cast<int>(i);
    return -1;
}

const char *net_replay(const report::recording &rec, int slot, pass_state &) {
    const report::table *kb = rec.find("NET"), *packets = rec.find("NETPACKET");
    if (!kb || !kb->width(slot)) return "no NET line in this snapshot";
    names.clear();
    std::string name;
    for (const std::string &c : kb->columns)
        if (column_interface(c, "-read-KB/s", name) && names.size() < 32) names.push_back(name);
    if (replay_restart) {
        std::fill(net_read_peak, net_read_peak + 32, 0.0);
        std::fill(net_write_peak, net_write_peak + 32, 0.0);
    }
    networks = static_cast<int>(names.size());
    network_figures &f = net_figs;
    f.unread = 0;
    f.interfaces = 0;
    for (size_t k = 0; k < names.size(); k++) {
        double read = kb->at(slot, column_of(kb, names[k], "-read-KB/s"));
        double write = kb->at(slot, column_of(kb, names[k], "-write-KB/s"));
        // No figure in either direction: the interface was away, or new.
        if (std::isnan(read) && std::isnan(write)) continue;
        int pin = column_of(packets, names[k], "-read/s"),
            pout = column_of(packets, names[k], "-write/s");
        float in = packets ? static_cast<float>(packets->at(slot, pin)) : NAN;
        float out = packets ? static_cast<float>(packets->at(slot, pout)) : NAN;
        auto per_packet = [](double kbs, float n) {
            return n == 0.0f || kbs == 0.0 ? 0.0f : static_cast<float>(kbs * 1024.0 / n);
        };
        net_read_peak[k] = std::max(net_read_peak[k], read);
        net_write_peak[k] = std::max(net_write_peak[k], write);
        auto &r = f.row[f.interfaces++];
        r.name = names[k].c_str();
        r.f = net_figures{read, write, in, out, per_packet(read, in), per_packet(write, out)};
        r.read_peak = net_read_peak[k];
        r.write_peak = net_write_peak[k];
    }
    return nullptr;
}

// NFS calls per second, recorded as whole numbers: shown to that rounding.
const char *nfs_replay(const report::recording &rec, int slot, pass_state &) {
    nfs_figures &f = nfs_figs;
    const struct {
        const char *tag;
        double *rates;
        int n;
        float *total;
    } sets[] = {{"NFSCLIV2", f.v2c, 18, &f.v2_totals[0]},
                {"NFSSVRV2", f.v2s, 18, &f.v2_totals[1]},
                {"NFSCLIV3", f.v3c, 22, &f.v3_totals[0]},
                {"NFSSVRV3", f.v3s, 22, &f.v3_totals[1]}};
    bool any = false;
    for (const auto &s : sets) {
        size_t n;
        const double *v = recorded_row(rec, s.tag, slot, n);
        any = any || v;
        *s.total = 0;
        for (int i = 0; i < s.n; i++) {
            s.rates[i] = v && static_cast<size_t>(i) < n ? v[i] : NAN;
            *s.total += static_cast<float>(s.rates[i]);
        }
    }
    return any ? nullptr : "no NFS lines in this recording (it was made without -N)";
}
