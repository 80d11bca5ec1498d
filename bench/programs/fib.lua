-- recursive fib(25), 8 times
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local total = 0
for r = 1, 8 do total = total + fib(25) end
print(total)
