// Creating the host that shows the machine.
#include "host/host_factory.h"
