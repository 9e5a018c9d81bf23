-- Sums the integers 0 .. n-1 with a numeric for loop, reps times; prints the last sum.
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local s
for _ = 1, reps do
  s = 0.0
  for i = 0, n - 1 do s = s + i end
end
print(string.format("%.0f", s))
