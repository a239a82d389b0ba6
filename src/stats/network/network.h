// Network interfaces and NFS.
#pragma once
#include "control/pass.h"

// Filled by the network collectors when that domain is built.
struct net_stat {};
struct nfs_stat {};

extern int networks;

void proc_net();
void nfs_section(pass_state &ps);
void net_section(pass_state &ps);
void neterror_section(pass_state &ps);
void net_header();
void netpacket_header();
