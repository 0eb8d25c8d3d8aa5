// hostsim: a stand-in BBS host. Placeholder until the host is built.
#include <cstdio>

int main() {
    std::fputs("usage: hostsim make DIR [options] | hostsim run DIR [--local|--remote] [options]\n",
               stderr);
    return 2;
}
