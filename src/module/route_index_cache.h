// The route-string index of the network in use, built on the first expansion
// that reads that network and kept for the next ones. One index is kept, for the
// most recent network; it is rebuilt when GLOBAL_NETWORK holds another one (or
// the host edited it). Safe from any number of threads and across fork(); call
// without the GIL.
#pragma once

#include <memory>

#include "network/route_network.h"
#include "routestring/route_index.h"

namespace core_calc::module {

// The index of `network`, which the caller keeps alive while it uses the index.
std::shared_ptr<const routestring::RouteIndex> route_index_for(
    const std::shared_ptr<const network::RouteNetwork>& network);

}  // namespace core_calc::module
