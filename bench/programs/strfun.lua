-- string functions on 100000 numbers
local total = 0
for i = 1, 100000 do
  local s = tostring(i)
  total = total + #s + string.find("0123456789", string.sub(s, -1), 1, true) + tonumber(string.sub(s, 1, 2))
end
print(total)
