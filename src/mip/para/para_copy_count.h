// Diagnostics of the slave copies.
#pragma once

// Slaves completed by bnb_para_copy_b in this process so far.
long bnb_para_copy_count();
