#include "stats/network/network.h"

// The network sections have no collectors yet: no interface is found.
int networks = 0;

void proc_net() {}
void nfs_section(pass_state &) {}
void net_section(pass_state &) {}
void neterror_section(pass_state &) {}
void net_header() {}
void netpacket_header() {}
