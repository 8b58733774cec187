/*
 * Finds a socket among the process's open descriptors by its pair of ports, then shuts it down.
 * The descriptor numbers are gathered first and tested one by one, and the first match ends the
 * search.
 */
#include "service/ConnectionDropper.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace refservice
{
    namespace
    {
        // Ports are stored in network byte order, hence ntohs. Other address families give -1,
        // which equals no real port.
        int portOf (const sockaddr_storage& address)
        {
            if (address.ss_family == AF_INET)
                return ntohs (reinterpret_cast<const sockaddr_in&> (address).sin_port);

            if (address.ss_family == AF_INET6)
                return ntohs (reinterpret_cast<const sockaddr_in6&> (address).sin6_port);

            return -1;
        }

        bool hasPorts (int descriptor, int localPort, int remotePort)
        {
            sockaddr_storage local {}, remote {};
            socklen_t localLength = sizeof (local), remoteLength = sizeof (remote);

            // For a descriptor that is no connected socket one of the calls fails, and the ports
            // are not compared. A client in the same process holds the two ports the other way
            // round, so its end does not match.
            return getsockname (descriptor, reinterpret_cast<sockaddr*> (&local), &localLength) == 0
                   && getpeername (descriptor, reinterpret_cast<sockaddr*> (&remote), &remoteLength) == 0
                   && portOf (local) == localPort && portOf (remote) == remotePort;
        }

        std::vector<int> openDescriptors()
        {
            std::vector<int> descriptors;

            if (auto* folder = opendir ("/proc/self/fd"))
            {
                // Skips "." and "..", which atoi would turn into descriptor 0.
                while (const auto* entry = readdir (folder))
                    if (entry->d_name[0] != '.')
                        descriptors.push_back (std::atoi (entry->d_name));

                closedir (folder);
            }

            return descriptors;
        }
    }

    bool ConnectionDropper::drop (int localPort, int remotePort)
    {
        for (const int descriptor : openDescriptors())
        {
            if (hasPorts (descriptor, localPort, remotePort))
            {
                // The shutdown ends both directions at once; linger 0 turns the library's later close into a reset.
                linger immediately { 1, 0 };
                setsockopt (descriptor, SOL_SOCKET, SO_LINGER, &immediately, sizeof (immediately));
                shutdown (descriptor, SHUT_RDWR);
                return true;
            }
        }

        return false;
    }
}
