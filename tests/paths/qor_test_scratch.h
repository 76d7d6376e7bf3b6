#pragma once
// A path under the temporary folder that belongs to this test process alone: "<name>.<pid>", with
// any '/' in `name` (a parameterised test's name) turned into '_'. Several checkouts on one machine
// run the same tests at the same time and share the temporary folder, so a fixed name there lets one
// run's clean-up remove another's files.

#include <string>
#include <string_view>

std::string qorTestScratch(std::string_view name);
