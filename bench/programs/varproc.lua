-- procedure calls that update a value, 300000 times (Lua returns it)
local function addto(s, x) return s + x end
local t = 0
for i = 1, 300000 do t = addto(t, i & 7) end
print(t)
