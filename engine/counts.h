#pragma once

// Counts formed from doubles, cut to their integer part without first
// rounding the product or quotient to double: 8000 * 0.03 is 239.99999...
// in exact arithmetic (0.03 is stored a little low), so it gives 239, while a
// plain cast of the rounded product would give 240.

// Integer part of the exact product rate * time. Non-finite times give 0.
int exactProductCount(const int &rate, const double &time);

// Integer part of the exact quotient num / den; den of 0 or less, or a
// non-finite result, gives 0.
int exactQuotientCount(const double &num, const double &den);
