-- Builds an n-character text by appending one character at a time, reps times;
-- prints its length.
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local t
for _ = 1, reps do
  t = ""
  for _ = 1, n do t = t .. "x" end
end
print(#t)
