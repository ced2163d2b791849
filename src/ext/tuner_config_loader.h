// The two stages of loading a tuner configuration after its JSON document
// was decoded into the environment's Lua state (tuner_config_loader.cpp,
// tuner_instance_lists.cpp).
#pragma once

#include "env/env.h"

// Resets the tuner and fills it from the decoded document: 0, 2015 without
// a Lua state, 2090 without instances or tunable parameters, 2025 when the
// marking finds no tunable parameter, 2001.
int zqtun_parse_config(ZQenv *env);
// Expands $VAR references in the instance names and replaces each model
// list file by the models it names: 0, 2010 or 2001.
int zqtun_parse_instance_lists(ZQenv *env);
