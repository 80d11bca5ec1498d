-- string building and slicing, 5000 times
local total = 0
for pass = 1, 5000 do
  local s = ""
  local c = 65
  for i = 1, 200 do
    s = s .. string.char(c)
    c = c + 1
    if c > 90 then c = 65 end
  end
  for i = 1, 191 do
    local t = string.sub(s, i, i + 9)
    total = total + string.byte(t) + #string.sub(t, 1, 3) + string.byte(t, -1)
  end
end
print(total)
